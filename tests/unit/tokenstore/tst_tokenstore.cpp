// Copyright (C) 2026 The Brindle Authors
// SPDX-License-Identifier: GPL-3.0-only

// Runs against a real Secret Service: a private gnome-keyring started for this test.

#include "privatefiles.h"
#include "tokenstore.h"

#include "keychainentries.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Brindle::Internal;

static QStringList messages;
static QtMessageHandler previousHandler = nullptr;

static const int KeychainTimeout = 30000;

// Reads the token with a new store and waits for the answer.
static QString readWithNewStore(const QUrl &url)
{
    TokenStore store;
    QSignalSpy read(&store, &TokenStore::tokenRead);
    QSignalSpy failed(&store, &TokenStore::readFailed);
    store.read(url);
    if (!QTest::qWaitFor([&] { return !read.isEmpty() || !failed.isEmpty(); }, KeychainTimeout))
        return "<timeout>";
    if (!failed.isEmpty())
        return "<failed> " + failed.first().at(1).toString();
    return read.first().at(1).toString();
}

static bool waitForSave(TokenStore &store, QSignalSpy &saved)
{
    QSignalSpy failed(&store, &TokenStore::saveFailed);
    return QTest::qWaitFor([&] { return !saved.isEmpty() || !failed.isEmpty(); }, KeychainTimeout)
           && failed.isEmpty() && saved.size() == 1;
}

class tst_TokenStore : public QObject
{
    Q_OBJECT

    QStringList tokensUsed;
    QStringList passwordsUsed;

    QString newToken(const char *tag)
    {
        const QString token
            = QString("glpat-%1-%2").arg(tag).arg(tokensUsed.size() * 7919 + 104729);
        tokensUsed.append(token);
        return token;
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("oskel.brindle.plugin*.debug=true");
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                messages.append(message);
                previousHandler(type, context, message);
            });
    }

    void savedTokenIsFoundAfterRestart_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("key");

        QTest::newRow("group") << QUrl("https://gitlab.example.com/palvexos/examples")
                               << "https://gitlab.example.com/palvexos/examples";
        QTest::newRow("subgroup, port, slash")
            << QUrl("http://127.0.0.1:8080/palvexos/examples/beta/")
            << "http://127.0.0.1:8080/palvexos/examples/beta/";
        QTest::newRow("user name kept, password dropped")
            << QUrl("https://alice:hunter2-secret@gitlab.example.com/palvexos/demos")
            << "https://alice@gitlab.example.com/palvexos/demos";
    }
    void savedTokenIsFoundAfterRestart()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, key);
        passwordsUsed.append("hunter2-secret");
        const QString token = newToken("restart");

        auto store = std::make_unique<TokenStore>();
        QSignalSpy saved(store.get(), &TokenStore::tokenSaved);
        store->write(url, token);
        QCOMPARE(store->cachedToken(url), token);
        QVERIFY(waitForSave(*store, saved));
        QCOMPARE(saved.first().at(0).toUrl(), url);
        QVERIFY(store->isPersistent());
        QCOMPARE(TokenStore::keyFor(url), key);
        QCOMPARE(KeychainEntries::read(key), token);
        store.reset();

        TokenStore fresh;
        QCOMPARE(fresh.cachedToken(url), std::nullopt);
        QSignalSpy read(&fresh, &TokenStore::tokenRead);
        fresh.read(url);
        QVERIFY(read.wait(KeychainTimeout));
        QCOMPARE(read.first().at(0).toUrl(), url);
        QCOMPARE(read.first().at(1).toString(), token);
        QCOMPARE(fresh.cachedToken(url), token);

        QProcess reader;
        reader.start(TOKENREADER, {url.toString()});
        QVERIFY(reader.waitForFinished(KeychainTimeout));
        QCOMPARE(reader.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), "token:" + token);
    }

    void removedTokenIsGoneAfterRestart()
    {
        const QUrl url("https://gitlab.example.com/palvexos/removed");
        TokenStore store;
        QSignalSpy saved(&store, &TokenStore::tokenSaved);
        store.write(url, newToken("removed"));
        QVERIFY(waitForSave(store, saved));
        saved.clear();

        store.remove(url);
        QCOMPARE(store.cachedToken(url), QString());
        QVERIFY(waitForSave(store, saved));
        QCOMPARE(KeychainEntries::read(url.toString()), "<none>");
        QCOMPARE(readWithNewStore(url), QString());

        // Removing what is not there is no failure either.
        saved.clear();
        store.remove(url);
        QVERIFY(waitForSave(store, saved));
        QVERIFY(store.isPersistent());
    }

    void repositoriesKeepTheirOwnTokens()
    {
        const QUrl group("https://gitlab.example.com/palvexos");
        const QUrl subgroup("https://gitlab.example.com/palvexos/examples");
        const QUrl otherServer("https://gitlab.example.org/palvexos");
        const QString groupToken = newToken("group");
        const QString subgroupToken = newToken("subgroup");

        TokenStore store;
        QSignalSpy saved(&store, &TokenStore::tokenSaved);
        store.write(group, groupToken);
        store.write(subgroup, subgroupToken);
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, KeychainTimeout);

        QCOMPARE(readWithNewStore(group), groupToken);
        QCOMPARE(readWithNewStore(subgroup), subgroupToken);
        QCOMPARE(readWithNewStore(otherServer), QString());
    }

    // A read still on its way must not bring back the token a later write replaced.
    void writeDuringReadWins()
    {
        const QUrl url("https://gitlab.example.com/palvexos/rotated");
        const QString oldToken = newToken("old");
        const QString newTokenValue = newToken("new");
        {
            TokenStore store;
            QSignalSpy saved(&store, &TokenStore::tokenSaved);
            store.write(url, oldToken);
            QVERIFY(waitForSave(store, saved));
        }

        TokenStore store;
        QSignalSpy read(&store, &TokenStore::tokenRead);
        QSignalSpy saved(&store, &TokenStore::tokenSaved);
        store.read(url);
        store.write(url, newTokenValue);
        QVERIFY(waitForSave(store, saved));
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, KeychainTimeout);
        QCOMPARE(read.first().at(1).toString(), newTokenValue);
        QCOMPARE(store.cachedToken(url), newTokenValue);
        QCOMPARE(readWithNewStore(url), newTokenValue);
    }

    void writeCleansOrRefusesToken_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored"); // empty: refused

        QTest::newRow("pasted with white space") << "  glpat-pasted-1 \n"
                                                 << "glpat-pasted-1";
        QTest::newRow("line break inside") << "glpat-a\nX-Injected: 1"
                                           << "";
        QTest::newRow("escape character") << QString("glpat-b\x1b[0m") << "";
        QTest::newRow("NUL character") << QString("glpat-c") + QChar(0) + "d"
                                       << "";
    }
    void writeCleansOrRefusesToken()
    {
        QFETCH(QString, input);
        QFETCH(QString, stored);
        const QUrl url("https://gitlab.example.com/palvexos/pasted");
        const QString previous = newToken("previous");

        TokenStore store;
        QSignalSpy saved(&store, &TokenStore::tokenSaved);
        QSignalSpy failed(&store, &TokenStore::saveFailed);
        store.write(url, previous);
        QVERIFY(waitForSave(store, saved));

        saved.clear();
        store.write(url, input);
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty() || !failed.isEmpty(), KeychainTimeout);
        const QString expected = stored.isEmpty() ? previous : stored;
        QCOMPARE(failed.isEmpty(), !stored.isEmpty());
        QCOMPARE(store.cachedToken(url), expected);
        QCOMPARE(KeychainEntries::read(url.toString()), expected);
    }

    // The options page may go away right after Apply: the write still reaches the keychain.
    void storeDestroyedWhileSaving()
    {
        const QUrl url("https://gitlab.example.com/palvexos/closed");
        const QString token = newToken("closed");
        auto store = std::make_unique<TokenStore>();
        store->write(url, token);
        store->read(url);
        store.reset();
        QTRY_COMPARE_WITH_TIMEOUT(KeychainEntries::read(url.toString()), token, KeychainTimeout);
    }

    void invalidUrlFails()
    {
        TokenStore store;
        QSignalSpy readFailed(&store, &TokenStore::readFailed);
        QSignalSpy saveFailed(&store, &TokenStore::saveFailed);
        store.read(QUrl());
        store.write(QUrl("http://[::1"), newToken("invalid"));
        QTRY_COMPARE_WITH_TIMEOUT(readFailed.size(), 1, KeychainTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(saveFailed.size(), 1, KeychainTimeout);
        QVERIFY(store.isPersistent());
    }

    // Runs last: everything above went through the keychain and the debug log.
    void tokensStayOutOfLogAndFiles()
    {
        QVERIFY(!tokensUsed.isEmpty());
        QVERIFY(messages.filter("Saving the access token").size() > 0);
        const QStringList secrets = tokensUsed + passwordsUsed;
        for (const QString &message : std::as_const(messages)) {
            for (const QString &secret : secrets)
                QVERIFY2(!message.contains(secret), qPrintable(message));
        }
        QCOMPARE(privateFilesContaining(secrets), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_TokenStore)

#include "tst_tokenstore.moc"
