// Copyright (C) 2026 The Brindle Authors
// SPDX-License-Identifier: GPL-3.0-only

// An installer configures a private group: BRINDLE_ACCESS_TOKEN=... brindle-host
// --add-repository NAME=URL [--sync], with the real plugin in a separate process, a private
// gnome-keyring for this test and the GitLab server in this process.

#include "gitlabserver.h"
#include "keychainentries.h"

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

static const char TOKEN[] = "glpat-Xq7vR2mK9sT4wL1zB8nD";

struct HostRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class tst_HostAccessToken : public QObject
{
    Q_OBJECT

    GitLab::Server m_server;
    std::optional<QTemporaryDir> m_home;

    QString groupUrl() const { return m_server.baseUrl().toString() + "/partners/private"; }
    QString manifest(const QString &example) const
    {
        return m_home->filePath("data/palvexos-sdk-5.0/partners/" + example
                                + "/examples-manifest.xml");
    }

    // tokenVariable: the value of BRINDLE_ACCESS_TOKEN, left out when null; noKeychain: the
    // host's D-Bus session is one that does not exist.
    HostRun runHost(const QStringList &arguments,
                    const QString &tokenVariable = {},
                    bool noKeychain = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
        // Everything the plugin logs, so that a token in any log line shows.
        environment.insert("QT_LOGGING_RULES", "oskel.brindle.plugin*.debug=true");
        environment.remove("BRINDLE_ACCESS_TOKEN");
        if (!tokenVariable.isNull())
            environment.insert("BRINDLE_ACCESS_TOKEN", tokenVariable);
        if (noKeychain)
            environment.insert("DBUS_SESSION_BUS_ADDRESS",
                               "unix:path=" + m_home->filePath("no-session-bus"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(HOST_EXECUTABLE,
                      QStringList{"-settingspath", m_home->filePath("settings")} + arguments);
        // The server answers from this process' event loop, so wait by spinning it.
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(150000)) {
            process.kill();
            process.waitForFinished();
        }
        const HostRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                          process.readAllStandardOutput(),
                          process.readAllStandardError()};
        m_output += run.out + run.err;
        return run;
    }

    // The files below the test's home (settings, data, logs) holding the token.
    QStringList filesWithToken() const
    {
        QStringList found;
        QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(TOKEN))
                found.append(file.fileName());
        }
        return found;
    }

    QStringList configuredRepositories() const
    {
        return QSettings(m_home->filePath("settings/QtProject/QtCreator.ini"), QSettings::IniFormat)
            .value("Brindle/Repositories")
            .toStringList();
    }

    int archiveRequests(bool withToken) const
    {
        const QList<GitLab::RecordedRequest> requests = m_server.requests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [&](const auto &request) {
            return request.path.contains("/repository/archive")
                   && request.header("PRIVATE-TOKEN") == (withToken ? TOKEN : QByteArray());
        }));
    }

    QString m_output; // every run's stdout and stderr

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.addGroup("partners", "Partners", false);
        m_server.addGroup("partners/private", "Partner Examples", false);
        for (const QString &path : {"sensor-hub", "fleet-demo"}) {
            GitLab::Project project{.path = path,
                                    .lastActivity = QDateTime::currentDateTimeUtc().addDays(-1)};
            project.files = {{"CMakeLists.txt", "project(" + path.toUtf8() + ")\n"}};
            project.isPublic = false;
            QVERIFY(m_server.addProject("partners/private", project) > 0);
        }
        m_server.addToken(TOKEN);
    }
    void init()
    {
        m_home.emplace();
        m_output.clear();
        m_server.clearRequests();
        QVERIFY(KeychainEntries::remove(groupUrl()));
    }
    void cleanup()
    {
        // Nothing an installer or the plugin prints or writes may show the token.
        QVERIFY2(!m_output.contains(TOKEN), qPrintable(m_output));
        QCOMPARE(filesWithToken(), QStringList());
    }

    // The token left the host's environment for the keychain: a process that reads another
    // one's start-up environment (/proc/<pid>/environ) must not find it there while the host
    // runs, nor in the environment of what it starts.
    void tokenLeavesTheRunningHostsEnvironment()
    {
        m_server.addFault("^/api/v4/groups", GitLab::Fault{.kind = GitLab::Fault::NeverAnswer});
        const auto clearFaults = qScopeGuard([this] { m_server.clearFaults(); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
        environment.insert("BRINDLE_ACCESS_TOKEN", TOKEN);
        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(HOST_EXECUTABLE,
                   {"-settingspath",
                    m_home->filePath("settings"),
                    "--add-repository",
                    "partners=" + groupUrl(),
                    "--sync"});
        const auto stopHost = qScopeGuard([&host] {
            host.kill();
            host.waitForFinished();
        });
        QVERIFY(host.waitForStarted());

        // Well past taking the token: the group lookup waits for an answer.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += host.readAllStandardError()).contains("access token in the system keychain"),
            60000);
        QFile environ("/proc/" + QString::number(host.processId()) + "/environ");
        QVERIFY(environ.open(QIODevice::ReadOnly));
        const QByteArray left = environ.readAll();
        QVERIFY(!left.isEmpty());
        QVERIFY(!left.contains(TOKEN));
        QVERIFY(!left.contains("BRINDLE_ACCESS_TOKEN="));
        QCOMPARE(KeychainEntries::read(groupUrl()), QString(TOKEN));
    }

    // Credentials travel in a URL's user info and query: the installer's output shows
    // neither, whichever line names the URL.
    void printedUrlsHoldNoCredentials_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<int>("exitCode");

        const QString secretUrl
            = m_server.baseUrl().toString().replace("://", "://oauth2:glpat-userinfo@")
              + "/partners/private?private_token=glpat-query#glpat-fragment";
        const QString plainUrl = groupUrl();
        // clang-format off
        QTest::newRow("configured") << QStringList{"--add-repository", "partners=" + secretUrl}
            << "repository \"partners\" at " + plainUrl + ", examples in" << 0;
        QTest::newRow("configured twice") << QStringList{"--add-repository", "partners=" + secretUrl, "--add-repository", "others=" + secretUrl}
            << plainUrl + " is already configured as repository \"partners\"" << 2;
        QTest::newRow("not http") << QStringList{"--add-repository", "partners=ftp://bob:glpat-password@example.com/g?private_token=glpat-query"}
            << "\"ftp://example.com/g\" is not the http(s) address of a GitLab group" << 2;
        QTest::newRow("no name") << QStringList{"--add-repository", secretUrl}
            << "Expected NAME=URL, got \"" + plainUrl + "\"" << 2;
        // clang-format on
    }
    void printedUrlsHoldNoCredentials()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stderrHas);
        QFETCH(int, exitCode);
        const HostRun run
            = runHost(arguments + QStringList{"--screenshot", m_home->filePath("shot.png")});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
        for (const QString &secret : {"oauth2", "glpat", "bob", "private_token"})
            QVERIFY2(!(run.out + run.err).contains(secret), qPrintable(run.err));
    }

    // The token stays in the keychain: a later start without the variable still has it.
    void tokenFromTheEnvironmentInstallsAPrivateGroupAndOutlivesTheHost()
    {
        const QStringList add{"--add-repository", "partners=" + groupUrl()};
        const HostRun first = runHost(add + QStringList{"--sync"}, TOKEN);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.err.contains("access token in the system keychain"), qPrintable(first.err));
        QCOMPARE(KeychainEntries::read(groupUrl()), QString(TOKEN));
        QVERIFY(QFileInfo::exists(manifest("sensor-hub")));
        QVERIFY(QFileInfo::exists(manifest("fleet-demo")));
        QVERIFY2(first.out.contains("\n2 examples in 1 set\n"), qPrintable(first.out));
        QCOMPARE(archiveRequests(true), 2);

        // An example missing on disk is downloaded again, with the token read back.
        QVERIFY(QDir(QFileInfo(manifest("fleet-demo")).path()).removeRecursively());
        m_server.clearRequests();
        const HostRun second = runHost({"--sync"});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY(QFileInfo::exists(manifest("fleet-demo")));
        QCOMPARE(archiveRequests(true), 1);
        QCOMPARE(archiveRequests(false), 0);
    }

    // Without the right token the group stays out of reach: the run ends with the exit code
    // of a failed repository, and stderr says why.
    // The maintainers' check of a private group takes the token from the environment for its
    // own requests and keeps it nowhere: not in the keychain, the settings or a file.
    void checkUsesTheTokenForItsRequestsOnly()
    {
        const HostRun anonymous = runHost({"--check-repository", groupUrl()});
        QVERIFY2(anonymous.exitCode == 3, qPrintable(anonymous.err + anonymous.out));

        const HostRun run = runHost({"--check-repository", groupUrl()}, QString::fromLatin1(TOKEN));
        // Both projects install; neither has a description nor a picture.
        QVERIFY2(run.exitCode == 1, qPrintable(run.err + run.out));
        QVERIFY2(run.out.contains("\n2 projects: 0 clean, 2 with warnings, 0 with errors; "),
                 qPrintable(run.out));
        QCOMPARE(archiveRequests(true), 2);
        QCOMPARE(KeychainEntries::read(groupUrl()), QString("<none>"));
        QVERIFY(!QFileInfo::exists(m_home->filePath("settings/QtProject/QtCreator.ini")));
        QVERIFY(!QFileInfo::exists(m_home->filePath("data")));
    }

    void privateGroupRefusedWithoutTheRightToken_data()
    {
        QTest::addColumn<QString>("token"); // null: no BRINDLE_ACCESS_TOKEN
        QTest::addColumn<QStringList>("stderrHas");
        // clang-format off
        // The search leaves private groups out, as if they were not there.
        QTest::newRow("no token") << QString()
            << QStringList{"A private group needs an access token"};
        QTest::newRow("wrong token") << QString("glpat-wrong")
            << QStringList{"Access denied by 127.0.0.1",
                           "check the access token of repository partners"};
        // clang-format on
    }
    void privateGroupRefusedWithoutTheRightToken()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, stderrHas);
        const HostRun run
            = runHost({"--add-repository", "partners=" + groupUrl(), "--sync"}, token);
        QVERIFY2(run.exitCode == 4, qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(manifest("sensor-hub")));
        QCOMPARE(archiveRequests(true) + archiveRequests(false), 0);
        for (const QString &text : stderrHas)
            QVERIFY2(run.err.contains(text), qPrintable(text + " not in:\n" + run.err.right(2000)));
        QVERIFY2(!run.err.contains("glpat-wrong"), qPrintable(run.err));
    }

    // A token that cannot be kept is no reason to drop it silently, nor to write it anywhere
    // else: the repository is not configured and the run fails, before any plugin starts.
    void tokenThatCannotBeKeptConfiguresNothing_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("noKeychain");
        QTest::addColumn<QString>("stderrHas");
        // clang-format off
        QTest::newRow("no keychain") << QString(TOKEN) << true
            << "No system keychain is available (";
        QTest::newRow("two words") << QString(TOKEN) + " x" << false
            << "BRINDLE_ACCESS_TOKEN holds spaces or control characters";
        QTest::newRow("control character") << QString(TOKEN) + "\x1b" << false
            << "BRINDLE_ACCESS_TOKEN holds spaces or control characters";
        // clang-format on
    }
    void tokenThatCannotBeKeptConfiguresNothing()
    {
        QFETCH(QString, token);
        QFETCH(bool, noKeychain);
        QFETCH(QString, stderrHas);
        const HostRun run
            = runHost({"--add-repository", "partners=" + groupUrl(), "--sync"}, token, noKeychain);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
        QCOMPARE(configuredRepositories(), QStringList());
        QCOMPARE(KeychainEntries::read(groupUrl()), QString("<none>"));
        QCOMPARE(m_server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_HostAccessToken)

#include "tst_hostaccesstoken.moc"
