// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QuickConnectAddress.h"

#include "support/TestMain.h"

#include <QTest>

using namespace moorix;
using namespace Qt::StringLiterals;

class QuickConnectAddressTest : public QObject
{
    Q_OBJECT

private slots:
    void addressIsTakenApart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *text, const char *expected) {
            QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(expected);
        };
        // protocol | user | password | host | port | path
        row("web-01", "SFTP|ada||web-01|22|");
        row("  deploy@web-01  ", "SFTP|deploy||web-01|22|");
        row("deploy@web-01:2222/var/www", "SFTP|deploy||web-01|2222|/var/www");
        row("deploy@web-01/a@b:c", "SFTP|deploy||web-01|22|/a@b:c");
        row("deploy@web-01/50%25 off", "SFTP|deploy||web-01|22|/50%25 off");
        row("sftp://deploy@web-01", "SFTP|deploy||web-01|22|");
        row("sftp://web-01/", "SFTP|ada||web-01|22|");
        row("SFTP://web-01/a%20b", "SFTP|ada||web-01|22|/a b");
        row("sftp://us%40er:p%3Aw@web-01/x", "SFTP|us@er|p:w|web-01|22|/x");
        row("me:p@ss@web-01", "SFTP|me|p@ss|web-01|22|");
        row("ssh://root@[2001:db8::1]:2200", "SSH|root||2001:db8::1|2200|");
        row("ftp://files@ftp.example.org", "FTP|files||ftp.example.org|21|");
        row("ftps://ftp.example.org:990/in", "FTPS|ada||ftp.example.org|990|/in");
    }

    void addressIsTakenApart()
    {
        QFETCH(QString, text);
        qputenv("USER", "ada");
        const auto parsed = parseQuickConnectAddress(text);
        const auto *address = std::get_if<QuickConnectAddress>(&parsed);
        QVERIFY2(address, qPrintable(address ? QString() : std::get<QString>(parsed)));
        const ServerConnection &server = address->server;
        const QStringList parts{rawText(server.networkProtocol),       server.username,
                                address->password.value_or(QString()), server.host,
                                QString::number(server.port),          server.remotePath};
        QTEST(parts.join(u'|'), "expected");
    }

    void unusableAddressIsRefusedWithAReason_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("partOfReason");
        const auto row = [](const char *text, const char *part) {
            QTest::newRow(*text ? text : "nothing") << QString::fromUtf8(text) << QString::fromUtf8(part);
        };
        row("", "Type the server's address");
        row("user@", "Type the server's address");
        row("gopher://web-01", "“gopher” is not a protocol");
        row("web-01:ssh", "“ssh” is not a port");
        row("web-01:0", "from 1 to 65535");
        row("web-01:65536", "from 1 to 65535");
        row("2001:db8::1", "in brackets");
        row("[2001:db8::1", "without its “]”");
        row("[2001:db8::1]22", "is not understood");
        row("-oProxyCommand=x", "do not begin with “-”");
        row("-l@web-01", "do not begin with “-”");
        row("web 01", "no spaces");
        row("sftp://us%0Aer@web-01", "no spaces");
    }

    void unusableAddressIsRefusedWithAReason()
    {
        QFETCH(QString, text);
        QFETCH(QString, partOfReason);
        const auto parsed = parseQuickConnectAddress(text);
        const auto *reason = std::get_if<QString>(&parsed);
        QVERIFY(reason);
        QVERIFY2(reason->contains(partOfReason), qPrintable(*reason));
    }
};

MOORIX_TEST(QuickConnectAddressTest)
#include "QuickConnectAddressTest.moc"
