// Copyright (C) 2026 The Brindle Authors
// SPDX-License-Identifier: GPL-3.0-only

// The options page's access tokens, run twice: with a private gnome-keyring
// (WITH_KEYCHAIN 1) and without any Secret Service (WITH_KEYCHAIN 0), where tokens last for
// the session only.

#include "downloadservice.h"
#include "optionswidget.h"
#include "plugin.h"
#include "tokenstore.h"

#include "gitlabserver.h"

#include <coreplugin/icore.h>
#include <qtkeychain/keychain.h>
#include <utils/qtcsettings.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Brindle::Internal;

static const int TIMEOUT = 30000;
static const char TOKEN[] = "glpat-4Hk9wQ2xN7vR1mT8pZ3c";

static QStringList messages;
static void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

// Answers the modal dialog the trigger opens; false if none showed.
static bool answerDialog(const std::function<void()> &trigger,
                         const std::function<void(QDialog *)> &respond)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            poll.stop();
            respond(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    poll.start(10);
    trigger();
    return !poll.isActive();
}

struct Page
{
    OptionsWidget widget;
    QComboBox *combo = widget.findChild<QComboBox *>("repositoryComboBox");
    QPushButton *tokenButton = widget.findChild<QPushButton *>("accessTokenButton");
    QLabel *state = widget.findChild<QLabel *>("accessTokenLabel");
    QLabel *keychain = widget.findChild<QLabel *>("keychainLabel");

    // What the token dialog offers: whether OK and Clear are enabled after the text is typed,
    // and whether a problem is shown. 'press' is "ok", "clear" or "cancel".
    struct Offered
    {
        bool ok = false;
        bool clear = false;
        bool problem = false;
    };
    std::optional<Offered> enterToken(const QString &text, const QString &press)
    {
        std::optional<Offered> offered;
        const bool shown = answerDialog(
            [this] { tokenButton->click(); },
            [&](QDialog *dialog) {
                auto edit = dialog->findChild<QLineEdit *>("tokenLineEdit");
                auto buttons = dialog->findChild<QDialogButtonBox *>();
                auto clear = dialog->findChild<QPushButton *>("clearButton");
                auto problem = dialog->findChild<QLabel *>("problemLabel");
                if (!edit || !buttons || !clear || !problem
                    || edit->echoMode() != QLineEdit::Password) {
                    return;
                }
                edit->insert(text);
                QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
                offered = Offered{ok->isEnabled(), clear->isEnabled(), !problem->isHidden()};
                if (press == "ok")
                    ok->click();
                else if (press == "clear")
                    clear->click();
                else
                    buttons->button(QDialogButtonBox::Cancel)->click();
            });
        return shown ? offered : std::nullopt;
    }
};

class tst_OptionsWidgetToken : public QObject
{
    Q_OBJECT

    GitLab::Server server;
    std::unique_ptr<Plugin> plugin;
    QtMessageHandler previousHandler = nullptr;

    QUrl url(const QString &group) const { return QUrl(server.baseUrl().toString() + '/' + group); }
    static TokenStore *store() { return Plugin::downloadService()->tokenStore(); }

    // Starts the plugin with these repositories (name -> group) and waits until it knows
    // whether each has a token.
    bool startPlugin(const QMap<QString, QString> &repositories)
    {
        QStringList entries;
        for (auto it = repositories.cbegin(); it != repositories.cend(); ++it)
            entries.append(it.key() + '|' + url(it.value()).toString() + '|');
        Core::ICore::settings()->setValue("Brindle/Repositories", entries);
        Core::ICore::settings()->setValue("Brindle/UpdatesCheckTimeoutDays", 0);
        plugin = std::make_unique<Plugin>();
        QString error;
        if (!plugin->initialize({}, &error))
            return false;
        return QTest::qWaitFor(
            [&] {
                return std::all_of(
                    repositories.cbegin(), repositories.cend(), [&](const QString &g) {
                        return store()->cachedToken(url(g)).has_value();
                    });
            },
            TIMEOUT);
    }

    static QString noKeychainText()
    {
        return "No system keychain is available: the access token is kept for this session "
               "only.";
    }
    static QString setText()
    {
        return WITH_KEYCHAIN ? "Access token: set" : "Access token: set (this session only)";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.addGroup("acme/private", "Private", false);
        GitLab::Project project{.path = "secret", .lastActivity = QDateTime::currentDateTimeUtc()};
        project.files = {{"CMakeLists.txt", "project(secret)\n"}};
        project.isPublic = false;
        server.addProject("acme/private", project);
        server.addProject("acme/open", {.path = "open", .lastActivity = {}});
        server.addToken(TOKEN);
        QLoggingCategory::setFilterRules("oskel.brindle.plugin*.debug=true");
        previousHandler = qInstallMessageHandler(collectMessage);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init()
    {
        Core::ICore::settings()->clear();
        Core::ICore::settings()->setValue("General/OverrideLanguage", "en");
        server.clearRequests();
        messages.clear();
        // The keychain outlives each case; without one this fails and changes nothing.
        QKeychain::DeletePasswordJob job("Brindle");
        job.setAutoDelete(false);
        job.setKey(TokenStore::keyFor(url("acme/private")));
        QSignalSpy finished(&job, &QKeychain::Job::finished);
        job.start();
        QVERIFY(finished.wait(TIMEOUT));
    }
    void cleanup()
    {
        plugin.reset();
        // Neither the settings file nor any log line holds the token.
        Core::ICore::settings()->sync();
        QFile file(Core::ICore::settings()->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(TOKEN));
        QVERIFY2(!messages.join('\n').contains(TOKEN), qPrintable(messages.join('\n')));
    }

    // Entered in the dialog, kept until Apply, then stored; the page tells each step.
    void applyStoresTheTokenAndTheRepositoryIsListedWithIt()
    {
        QVERIFY(startPlugin({{"private", "acme/private"}, {"open", "acme/open"}}));
        Page page;
        page.combo->setCurrentText("private");
        QCOMPARE(page.state->text(), QString("Access token: none"));
        QCOMPARE(page.keychain->isHidden(), bool(WITH_KEYCHAIN));
        if (!WITH_KEYCHAIN)
            QCOMPARE(page.keychain->text(), noKeychainText());

        // The token never shows on the page, entered or stored.
        const std::optional<Page::Offered> offered = page.enterToken(TOKEN, "ok");
        QVERIFY(offered && offered->ok && !offered->clear && !offered->problem);
        QCOMPARE(page.state->text(), QString("Access token: saved when you apply"));
        QCOMPARE(store()->cachedToken(url("acme/private")), QString());
        page.combo->setCurrentText("open");
        QCOMPARE(page.state->text(), QString("Access token: none"));
        page.combo->setCurrentText("private");

        page.widget.apply();
        QCOMPARE(store()->cachedToken(url("acme/private")), QString(TOKEN));
        QCOMPARE(store()->cachedToken(url("acme/open")), QString());
        QTRY_COMPARE_WITH_TIMEOUT(page.state->text(), setText(), TIMEOUT);
        for (const QLabel *label : page.widget.findChildren<QLabel *>())
            QVERIFY(!label->text().contains(TOKEN));

        // The service looks the private group up again, now with the token.
        QTRY_VERIFY_WITH_TIMEOUT(!Plugin::downloadService()->examples("private").isEmpty(),
                                 TIMEOUT);
        const QList<GitLab::RecordedRequest> requests = server.requests();
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const auto &request) {
            return request.header("PRIVATE-TOKEN") == TOKEN;
        }));

        // A new service finds it in the keychain; without one it lasted for that session.
        plugin.reset();
        QVERIFY(startPlugin({{"private", "acme/private"}}));
        Page again;
        QCOMPARE(again.state->text(), WITH_KEYCHAIN ? setText() : QString("Access token: none"));
    }

    void clearRemovesOnApplyCancelDropsTheEdit()
    {
        QVERIFY(startPlugin({{"private", "acme/private"}}));
        Page page;
        QVERIFY(page.enterToken(TOKEN, "ok"));
        page.widget.apply();
        QTRY_COMPARE_WITH_TIMEOUT(page.state->text(), setText(), TIMEOUT);

        // The dialog's own Cancel changes nothing.
        QVERIFY(page.enterToken("glpat-other", "cancel"));
        QCOMPARE(page.state->text(), setText());

        const std::optional<Page::Offered> offered = page.enterToken(QString(), "clear");
        QVERIFY(offered && !offered->ok && offered->clear);
        QCOMPARE(page.state->text(), QString("Access token: removed when you apply"));
        QCOMPARE(store()->cachedToken(url("acme/private")), QString(TOKEN));
        // The page's Cancel drops the pending removal.
        page.widget.cancel();
        QCOMPARE(page.state->text(), setText());
        page.widget.apply();
        QCOMPARE(store()->cachedToken(url("acme/private")), QString(TOKEN));

        QVERIFY(page.enterToken(QString(), "clear"));
        QSignalSpy saved(store(), &TokenStore::tokenSaved);
        page.widget.apply();
        QCOMPARE(store()->cachedToken(url("acme/private")), QString());
        QVERIFY(saved.wait(TIMEOUT));
        QCOMPARE(page.state->text(), QString("Access token: none"));

        plugin.reset();
        QVERIFY(startPlugin({{"private", "acme/private"}}));
        QCOMPARE(store()->cachedToken(url("acme/private")), QString());
    }

    // What the dialog lets through: one word of printable characters.
    void dialogRefusesWhatIsNoToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("problem");
        // clang-format off
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("blank") << QString("   ") << false << false;
        QTest::newRow("around a token") << QString(" glpat-a1 ") << true << false;
        QTest::newRow("two words") << QString("glpat-a1 b2") << false << true;
        QTest::newRow("tab inside") << QString("glpat-a1\tb2") << false << true;
        // clang-format on
    }
    void dialogRefusesWhatIsNoToken()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(bool, problem);
        QVERIFY(startPlugin({{"private", "acme/private"}}));
        Page page;
        const std::optional<Page::Offered> offered = page.enterToken(text, "ok");
        QVERIFY(offered);
        QCOMPARE(offered->ok, ok);
        QCOMPARE(offered->problem, problem);
        page.widget.apply();
        QCOMPARE(store()->cachedToken(url("acme/private")), ok ? text.trimmed() : QString());
    }

    // A token the server refuses is named as the reason, on the page and by Add...
    void aRefusedTokenIsTold()
    {
        QVERIFY(startPlugin({{"private", "acme/private"}}));
        Page page;
        QVERIFY(page.enterToken("glpat-expired", "ok"));
        page.widget.apply();
        auto status = page.widget.findChild<QLabel *>("statusLabel");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                                  QString("Access denied: check the access token of this "
                                          "repository."),
                                  TIMEOUT);
        bool told = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                told = box->windowTitle() == "Access Denied";
                delete box;
            }
        });
        page.widget.findChild<QPushButton *>("addButton")->click();
        poll.start(0);
        QTRY_VERIFY(told);
    }

    // Before the keychain has answered the page does not know whether there is a token: the
    // dialog says so and still offers Clear. The typed token can be shown.
    void notYetKnownIsNotNoneAndTheTokenCanBeShown()
    {
        Core::ICore::settings()->setValue(
            "Brindle/Repositories", QStringList("private|" + url("acme/private").toString() + '|'));
        plugin = std::make_unique<Plugin>();
        QString error;
        QVERIFY(plugin->initialize({}, &error));
        QVERIFY(!store()->cachedToken(url("acme/private")));
        Page page;
        QCOMPARE(page.state->text(),
                 QString("Access token: being read from the system keychain..."));

        bool checked = false;
        QVERIFY(answerDialog([&page] { page.tokenButton->click(); },
                             [&](QDialog *dialog) {
                                 auto unknown = dialog->findChild<QLabel *>("unknownLabel");
                                 auto clear = dialog->findChild<QPushButton *>("clearButton");
                                 auto edit = dialog->findChild<QLineEdit *>("tokenLineEdit");
                                 auto show = dialog->findChild<QCheckBox *>("showTokenCheckBox");
                                 auto problem = dialog->findChild<QLabel *>("problemLabel");
                                 QVERIFY(unknown && clear && edit && show && problem);
                                 QVERIFY(clear->isEnabled());
                                 QCOMPARE(edit->accessibleName(), QString("Access token"));
                                 show->click();
                                 QCOMPARE(edit->echoMode(), QLineEdit::Normal);
                                 show->click();
                                 QCOMPARE(edit->echoMode(), QLineEdit::Password);

                                 edit->insert("two words");
                                 QVERIFY(!problem->isHidden());
                                 checked = true;
                             }));
        QVERIFY(checked);
    }

    // Without the service there is nothing to keep a token in.
    void buttonIsOffOnlyWithoutTheService()
    {
        Core::ICore::settings()->setValue(
            "Brindle/Repositories", QStringList("private|" + url("acme/private").toString() + '|'));
        Page page;
        QVERIFY(!page.tokenButton->isEnabled());
        QVERIFY(page.state->text().isEmpty());
    }
};

QTEST_MAIN(tst_OptionsWidgetToken)

#include "tst_optionswidget_token.moc"
