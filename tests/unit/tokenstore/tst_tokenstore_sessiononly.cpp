// Copyright (C) 2026 The Brindle Authors
// SPDX-License-Identifier: GPL-3.0-only

// Runs with the D-Bus session bus pointing nowhere: there is no keychain to use.

#include "privatefiles.h"
#include "tokenstore.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

using namespace Brindle::Internal;

static QStringList messages;
static QtMessageHandler previousHandler = nullptr;

static const int KeychainTimeout = 30000;

class tst_TokenStoreSessionOnly : public QObject
{
    Q_OBJECT

    const QUrl url{"https://gitlab.example.com/palvexos/examples"};
    const QUrl other{"https://gitlab.example.com/palvexos/demos"};
    const QString token{"glpat-session-only-7355608"};

private slots:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains("no-session-bus"));
        QLoggingCategory::setFilterRules("oskel.brindle.plugin*.debug=true");
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                messages.append(message);
                previousHandler(type, context, message);
            });
    }

    void keepsTokenForTheSession_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("write first") << false;
        QTest::newRow("read first") << true;
    }
    void keepsTokenForTheSession()
    {
        QFETCH(bool, readFirst);
        messages.clear();

        TokenStore store;
        QVERIFY(store.isPersistent());
        QSignalSpy persistentChanged(&store, &TokenStore::persistentChanged);
        QSignalSpy read(&store, &TokenStore::tokenRead);
        QSignalSpy saved(&store, &TokenStore::tokenSaved);
        QSignalSpy failed(&store, &TokenStore::saveFailed);

        if (readFirst) {
            store.read(url);
            QVERIFY(read.wait(KeychainTimeout));
            QCOMPARE(read.takeFirst().at(1).toString(), QString());
            QCOMPARE(store.cachedToken(url), QString());
        }
        store.write(url, token);
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, KeychainTimeout);
        QCOMPARE(failed.size(), 0);

        QCOMPARE(persistentChanged.size(), 1);
        QCOMPARE(persistentChanged.first().at(0).toBool(), false);
        QVERIFY(!store.isPersistent());
        QVERIFY(!messages.filter("session only").isEmpty());

        QCOMPARE(store.cachedToken(url), token);
        QCOMPARE(store.cachedToken(other), QString());
        store.read(url);
        store.read(other);
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 2, KeychainTimeout);
        QCOMPARE(read.at(0).at(1).toString(), token);
        QCOMPARE(read.at(1).at(1).toString(), QString());

        store.remove(url);
        QCOMPARE(store.cachedToken(url), QString());
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, KeychainTimeout);
        QCOMPARE(persistentChanged.size(), 1);
    }

    // Nothing outlives the store: no file, no other store of the same process.
    void sessionTokenIsGoneWithItsStore()
    {
        {
            TokenStore store;
            QSignalSpy saved(&store, &TokenStore::tokenSaved);
            store.write(url, token);
            QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, KeychainTimeout);
            QVERIFY(!store.isPersistent());
        }
        TokenStore fresh;
        QSignalSpy read(&fresh, &TokenStore::tokenRead);
        fresh.read(url);
        QVERIFY(read.wait(KeychainTimeout));
        QCOMPARE(read.first().at(1).toString(), QString());
        QVERIFY(!fresh.isPersistent());

        QCOMPARE(privateFilesContaining({token}), QStringList());
        for (const QString &message : std::as_const(messages))
            QVERIFY2(!message.contains(token), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(tst_TokenStoreSessionOnly)

#include "tst_tokenstore_sessiononly.moc"
