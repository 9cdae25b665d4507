// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"
#include "ui/QuickConnectAddress.h"
#include "ui/servers/ConnectionRules.h"

#include <QTest>

using namespace moorix;
using namespace Qt::StringLiterals;

/// What is typed about a server, as an address or field by field.
class ServerInputTest : public QObject
{
    Q_OBJECT

    static ServerConnection usable()
    {
        ServerConnection server;
        server.host = u"web-01"_s;
        server.username = u"deploy"_s;
        return server;
    }

private slots:
    void addressIsTakenApart()
    {
        qputenv("USER", "ada");
        // protocol | user | password | host | port | whether encrypted from the start | path
        const std::pair<const char *, const char *> rows[] = {
            {"web-01", "SFTP|ada||web-01|22||"},
            {"  deploy@web-01  ", "SFTP|deploy||web-01|22||"},
            {"deploy@web-01:2222/var/www", "SFTP|deploy||web-01|2222||/var/www"},
            {"deploy@web-01/a@b:c", "SFTP|deploy||web-01|22||/a@b:c"},
            {"deploy@web-01/50%25 off", "SFTP|deploy||web-01|22||/50%25 off"},
            {"sftp://web-01/", "SFTP|ada||web-01|22||"},
            {"SFTP://web-01/a%20b", "SFTP|ada||web-01|22||/a b"},
            {"sftp://us%40er:p%3Aw@web-01/x", "SFTP|us@er|p:w|web-01|22||/x"},
            {"me:p@ss@web-01", "SFTP|me|p@ss|web-01|22||"},
            {"ssh://root@[2001:db8::1]:2200", "SSH|root||2001:db8::1|2200||"},
            {"ftp://files@ftp.example.org", "FTP|files||ftp.example.org|21||"},
            {"ftps://ftp.example.org", "FTPS|ada||ftp.example.org|21|TLS|"},
            {"ftps://ftp.example.org:990/in", "FTPS|ada||ftp.example.org|990|TLS|/in"},
        };
        for (const auto &[text, expected] : rows) {
            const auto parsed = parseQuickConnectAddress(QString::fromUtf8(text));
            const auto *address = std::get_if<QuickConnectAddress>(&parsed);
            QVERIFY2(address, text);
            const ServerConnection &server = address->server;
            const QString parts = u"%1|%2|%3|%4|%5|%6|%7"_s.arg(
                rawText(server.networkProtocol), server.username, address->password.value_or(QString()), server.host,
                QString::number(server.port), server.useTLS ? u"TLS"_s : QString(), server.remotePath);
            QCOMPARE(parts, QString::fromUtf8(expected));
        }
    }

    void unusableAddressIsRefusedWithAReason()
    {
        const std::pair<const char *, const char *> rows[] = {
            {"user@", "Type the server's address"},        {"gopher://web-01", "“gopher” is not a protocol"},
            {"web-01:ssh", "“ssh” is not a port"},         {"web-01:0", "from 1 to 65535"},
            {"web-01:65536", "from 1 to 65535"},           {"2001:db8::1", "in brackets"},
            {"[2001:db8::1", "without its “]”"},           {"[2001:db8::1]22", "is not understood"},
            {"-oProxyCommand=x", "do not begin with “-”"}, {"-l@web-01", "do not begin with “-”"},
            {"sftp://us%0Aer@web-01", "no spaces"},
        };
        for (const auto &[text, partOfReason] : rows) {
            const auto parsed = parseQuickConnectAddress(QString::fromUtf8(text));
            const auto *reason = std::get_if<QString>(&parsed);
            QVERIFY2(reason && reason->contains(QString::fromUtf8(partOfReason)), text);
        }
    }

    void usableRecordHasNoProblem()
    {
        ServerConnection server = usable();
        server.authMethod = AuthMethod::privateKeyPasted;
        QCOMPARE(connectionProblems(server, true), {});
        // A method that the protocol does not know asks for nothing.
        server.networkProtocol = NetworkProtocol::ftp;
        QCOMPARE(connectionProblems(server, false), {});
    }

    void problemNamesItsField()
    {
        using Field = ConnectionField;
        using Server = ServerConnection;
        QList<std::pair<Server, Field>> rows;
        const auto row = [&rows](Field field, auto Server::*member, auto value) {
            Server server = usable();
            server.*member = value;
            rows.append({server, field});
        };
        for (const QString &host : {u""_s, u"-oX"_s, u"me@web"_s, u"web/var"_s, u"web\nx"_s})
            row(Field::host, &Server::host, host);
        for (const QString &user : {u""_s, u"-l"_s})
            row(Field::username, &Server::username, user);
        for (const qint64 port : {0, 65536})
            row(Field::port, &Server::port, port);
        for (const AuthMethod method : {AuthMethod::privateKeyFile, AuthMethod::privateKeyPasted})
            row(Field::privateKey, &Server::authMethod, method); // without a key
        row(Field::remotePath, &Server::remotePath, u"/a\nrm b"_s);
        row(Field::charset, &Server::charset, u" "_s);
        for (const auto &[server, field] : rows) {
            const QList<ConnectionProblem> problems = connectionProblems(server, false);
            QCOMPARE(problems.size(), 1);
            QCOMPARE(int(problems.first().field), int(field));
        }
    }
};

MOORIX_TEST(ServerInputTest)
#include "ServerInputTest.moc"
