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

    // A title such as "Demo\u202Eqml.exe" shows reversed on the Welcome screen and in a
    // terminal; an escape sequence recolours or moves the terminal's cursor.
    void printableTextDropsControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printable");

        // clang-format off
        QTest::newRow("escape sequence") << "\x1b[31mred\x7f" << "[31mred";
        QTest::newRow("C1 control") << QString("a") + QChar(0x9b) + "2J" << "a2J";
        for (const char16_t c :
             {0x061c, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067,
              0x2068, 0x2069}) {
            QTest::addRow("U+%04X", unsigned(c))
                << QString("Demo") + QChar(c) + "lmq.exe" << "Demolmq.exe";
        }
        // clang-format on
        // Right-to-left scripts and joined emoji are text, not controls.
        const QString text = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u0645\u062b\u0627\u0644 "
                                               "\U0001f469\u200d\U0001f4bb \u200b");
        QTest::newRow("right-to-left text and emoji") << text << text;
    }
    void printableTextDropsControls()
    {
        QFETCH(QString, text);
        QTEST(printableText(text), "printable");
    }
};

QTEST_GUILESS_MAIN(tst_UrlRedaction)

#include "tst_urlredaction.moc"
