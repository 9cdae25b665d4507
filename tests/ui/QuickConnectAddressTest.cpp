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
    void addressIsTakenApart()
    {
        qputenv("USER", "ada");
        // protocol | user | password | host | port | path
        const std::pair<const char *, const char *> rows[] = {
            {"web-01", "SFTP|ada||web-01|22|"},
            {"  deploy@web-01  ", "SFTP|deploy||web-01|22|"},
            {"deploy@web-01:2222/var/www", "SFTP|deploy||web-01|2222|/var/www"},
            {"deploy@web-01/a@b:c", "SFTP|deploy||web-01|22|/a@b:c"},
            {"deploy@web-01/50%25 off", "SFTP|deploy||web-01|22|/50%25 off"},
            {"sftp://deploy@web-01", "SFTP|deploy||web-01|22|"},
            {"sftp://web-01/", "SFTP|ada||web-01|22|"},
            {"SFTP://web-01/a%20b", "SFTP|ada||web-01|22|/a b"},
            {"sftp://us%40er:p%3Aw@web-01/x", "SFTP|us@er|p:w|web-01|22|/x"},
            {"me:p@ss@web-01", "SFTP|me|p@ss|web-01|22|"},
            {"ssh://root@[2001:db8::1]:2200", "SSH|root||2001:db8::1|2200|"},
            {"ftp://files@ftp.example.org", "FTP|files||ftp.example.org|21|"},
            {"ftps://ftp.example.org:990/in", "FTPS|ada||ftp.example.org|990|/in"},
        };
        for (const auto &[text, expected] : rows) {
            const auto parsed = parseQuickConnectAddress(QString::fromUtf8(text));
            const auto *address = std::get_if<QuickConnectAddress>(&parsed);
            QVERIFY2(address, text);
            const ServerConnection &server = address->server;
            const QStringList parts{rawText(server.networkProtocol),       server.username,
                                    address->password.value_or(QString()), server.host,
                                    QString::number(server.port),          server.remotePath};
            QCOMPARE(parts.join(u'|'), QString::fromUtf8(expected));
        }
    }

    void unusableAddressIsRefusedWithAReason()
    {
        const std::pair<const char *, const char *> rows[] = {
            {"", "Type the server's address"},
            {"user@", "Type the server's address"},
            {"gopher://web-01", "“gopher” is not a protocol"},
            {"web-01:ssh", "“ssh” is not a port"},
            {"web-01:0", "from 1 to 65535"},
            {"web-01:65536", "from 1 to 65535"},
            {"2001:db8::1", "in brackets"},
            {"[2001:db8::1", "without its “]”"},
            {"[2001:db8::1]22", "is not understood"},
            {"-oProxyCommand=x", "do not begin with “-”"},
            {"-l@web-01", "do not begin with “-”"},
            {"web 01", "no spaces"},
            {"sftp://us%0Aer@web-01", "no spaces"},
        };
        for (const auto &[text, partOfReason] : rows) {
            const auto parsed = parseQuickConnectAddress(QString::fromUtf8(text));
            const auto *reason = std::get_if<QString>(&parsed);
            QVERIFY2(reason && reason->contains(QString::fromUtf8(partOfReason)), text);
        }
    }
};

MOORIX_TEST(QuickConnectAddressTest)
#include "QuickConnectAddressTest.moc"
