// Copyright (C) 2026 The Brindle Authors
// SPDX-License-Identifier: GPL-3.0-only

#include "urlredaction.h"

#include <QTest>

using namespace Brindle::Internal;

class tst_UrlRedaction : public QObject
{
    Q_OBJECT

private slots:
    void dropsCredentials_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("redacted");

        QTest::newRow("plain") << "https://gitlab.example.com/palvexos/examples"
                               << "https://gitlab.example.com/palvexos/examples";
        QTest::newRow("port and slash") << "http://127.0.0.1:8080/palvexos/"
                                        << "http://127.0.0.1:8080/palvexos/";
        QTest::newRow("user and password") << "https://alice:s3cret@gitlab.example.com/palvexos"
                                           << "https://gitlab.example.com/palvexos";
        QTest::newRow("token as user") << "https://oauth2:glpat-xyz@gitlab.example.com/g"
                                       << "https://gitlab.example.com/g";
        QTest::newRow("token in query")
            << "https://gitlab.example.com/g?private_token=glpat-xyz#glpat-frag"
            << "https://gitlab.example.com/g";
        QTest::newRow("encoded at sign in password") << "https://alice:p%40ss@gitlab.example.com/g"
                                                     << "https://gitlab.example.com/g";
        QTest::newRow("no slashes after scheme") << "alice:s3cret@gitlab.example.com/g"
                                                 << "gitlab.example.com/g";
    }
    void dropsCredentials()
    {
        QFETCH(QString, url);
        QFETCH(QString, redacted);
        QCOMPARE(redactedUrl(QUrl(url)), redacted);
    }
};

QTEST_GUILESS_MAIN(tst_UrlRedaction)

#include "tst_urlredaction.moc"
