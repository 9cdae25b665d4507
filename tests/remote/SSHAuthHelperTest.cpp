// SPDX-License-Identifier: GPL-3.0-or-later
#include "RemoteTestSupport.h"

#include "remote/ControlSocket.h"
#include "remote/SSHAuthHelper.h"
#include "remote/SSHDestination.h"
#include "remote/SSHKeys.h"
#include "servers/ServerConnection.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace moorix;
using namespace moorix::test;
using namespace moorix::SSHAuthHelper;

namespace {

ServerConnection record()
{
    ServerConnection server;
    server.id = QUuid(QStringLiteral("{0a1b2c3d-0000-4000-8000-000000000001}"));
    server.host = QStringLiteral("host.example");
    server.username = QStringLiteral("ada");
    return server;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

constexpr auto privateOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

} // namespace

class SSHAuthHelperTest final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", m_folder->path().toUtf8());
    }

    void cleanup() { qunsetenv("TMPDIR"); }

    void optionsAreExactlyTheseInThisOrder_data()
    {
        QTest::addColumn<int>("keepAlive");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("multiplex");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("least") << 0 << false << QString() << false << false
                               << "-o StrictHostKeyChecking=accept-new -o ConnectTimeout=20 "
                                  "-o NumberOfPasswordPrompts=1";
        QTest::newRow("shared, with key") << 0 << true << "/k" << true << false
                                          << "-o StrictHostKeyChecking=yes -o ConnectTimeout=20 "
                                             "-o NumberOfPasswordPrompts=1 -o ControlMaster=auto "
                                             "-o ControlPath=/tmp/moorix-ssh-0A1B2C3D -o ControlPersist=120 "
                                             "-o IdentitiesOnly=yes -i /k";
        QTest::newRow("everything")
            << 15 << false << "/k" << true << true
            << "-o StrictHostKeyChecking=accept-new -o ConnectTimeout=20 -o NumberOfPasswordPrompts=1 "
               "-o Compression=no "
               "-o Ciphers=chacha20-poly1305@openssh.com,aes128-gcm@openssh.com,aes256-gcm@openssh.com "
               "-o ServerAliveInterval=15 -o ServerAliveCountMax=3 -o ControlMaster=auto "
               "-o ControlPath=/tmp/moorix-ssh-0A1B2C3D -o ControlPersist=120 -o IdentitiesOnly=yes -i /k";
    }

    void optionsAreExactlyTheseInThisOrder()
    {
        QFETCH(int, keepAlive);
        QFETCH(bool, strict);
        QFETCH(QString, identity);
        QFETCH(bool, multiplex);
        QFETCH(bool, interactive);
        QFETCH(QString, expected);
        ServerConnection server = record();
        server.keepAliveSeconds = keepAlive;
        server.strictHostKeyChecking = strict;
        const QStringList options =
            authOptions(server, identity.isEmpty() ? std::nullopt : std::optional(identity),
                        multiplex ? Multiplex::yes : Multiplex::no, interactive ? Interactive::yes : Interactive::no);
        QCOMPARE(options, expected.split(u' '));
    }

    void terminalGetsOptionsPortAndDestination()
    {
        ServerConnection server = record();
        server.port = 2200;
        std::optional<QString> key;
        const QStringList arguments = sshLaunchArgs(server, {}, key).arguments;
        QCOMPARE(arguments.mid(arguments.size() - 3).join(u' '), QStringLiteral("-p 2200 ada@host.example"));
        QVERIFY(arguments.contains(QStringLiteral("Compression=no")));
        QVERIFY(!arguments.contains(QStringLiteral("ControlMaster=auto")));
    }

    void secretReachesTheClientThroughFilesThatVanish()
    {
        ConnectionCredentials secrets;
        secrets.password = QStringLiteral("pä ss\"$(x)\n");
        QString secretPath;
        QString scriptPath;
        {
            qunsetenv("DISPLAY");
            const Environment auth = authEnvironment(record(), secrets);
            QCOMPARE(auth.cleanup.size(), size_t(2));
            secretPath = auth.cleanup.at(0).path();
            scriptPath = auth.cleanup.at(1).path();
            QVERIFY(QDir(secretPath).dirName().startsWith(QStringLiteral("moorix-pw-")));
            QVERIFY(QDir(scriptPath).dirName().startsWith(QStringLiteral("moorix-ask-")));
            QCOMPARE(contentOf(secretPath), secrets.password->toUtf8());
            QCOMPARE(contentOf(scriptPath), "#!/bin/sh\ncat \"" + secretPath.toUtf8() + "\"\n");
            QCOMPARE(QFile::permissions(secretPath), privateOnly);
            QCOMPARE(QFile::permissions(scriptPath), privateOnly | QFile::ExeOwner | QFile::ExeUser);
            QCOMPARE(auth.env.value(QStringLiteral("SSH_ASKPASS")), scriptPath);
            QCOMPARE(auth.env.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
            QCOMPARE(auth.env.value(QStringLiteral("DISPLAY")), QStringLiteral(":0"));
            QVERIFY(auth.env.value(QStringLiteral("PATH")).endsWith(QStringLiteral(":/usr/bin:/bin")));
            QVERIFY(!auth.env.toStringList().join(u' ').contains(*secrets.password));
        }
        QVERIFY(!QFile::exists(secretPath) && !QFile::exists(scriptPath));
    }

    void displayOfTheDesktopIsKept()
    {
        qputenv("DISPLAY", ":7");
        ConnectionCredentials secrets;
        secrets.password = QStringLiteral("x");
        QCOMPARE(authEnvironment(record(), secrets).env.value(QStringLiteral("DISPLAY")), QStringLiteral(":7"));
        qunsetenv("DISPLAY");
    }

    void onlyTheSecretOfTheMethodIsUsed_data()
    {
        QTest::addColumn<AuthMethod>("method");
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("password") << AuthMethod::password << QByteArray("word");
        QTest::newRow("key file") << AuthMethod::privateKeyFile << QByteArray("phrase");
        QTest::newRow("pasted key") << AuthMethod::privateKeyPasted << QByteArray("phrase");
        QTest::newRow("agent") << AuthMethod::agent << QByteArray();
        QTest::newRow("system key") << AuthMethod::systemKey << QByteArray();
    }

    void onlyTheSecretOfTheMethodIsUsed()
    {
        QFETCH(AuthMethod, method);
        QFETCH(QByteArray, secret);
        ServerConnection server = record();
        server.authMethod = method;
        ConnectionCredentials secrets;
        secrets.password = QStringLiteral("word");
        secrets.passphrase = QStringLiteral("phrase");
        const Environment auth = authEnvironment(server, secrets);
        QCOMPARE(auth.cleanup.empty() ? QByteArray() : contentOf(auth.cleanup.front().path()), secret);
        secrets.password = secrets.passphrase = QString();
        const Environment none = authEnvironment(server, secrets);
        QVERIFY(none.cleanup.empty() && !none.env.contains(QStringLiteral("SSH_ASKPASS")));
    }

    void pastedKeyIsWrittenOncePerConnection()
    {
        ServerConnection server = record();
        server.authMethod = AuthMethod::privateKeyPasted;
        ConnectionCredentials secrets;
        secrets.privateKeyText = QStringLiteral("PRIVATE KEY\n");
        std::optional<QString> path;
        const std::optional<QString> first = prepareIdentity(server, secrets, path);
        QCOMPARE(first, path);
        QCOMPARE(contentOf(*first), QByteArray("PRIVATE KEY\n"));
        QCOMPARE(QFile::permissions(*first), privateOnly);
        QCOMPARE(prepareIdentity(server, secrets, path), first);
        cleanupIdentity(path);
        QVERIFY(!path && QDir(m_folder->path()).isEmpty());
        secrets.privateKeyText = QString();
        QVERIFY(!prepareIdentity(server, secrets, path) && !path);
    }

    void keyFileOfTheRecordIsFoundInTheHomeFolder()
    {
        ServerConnection server = record();
        server.authMethod = AuthMethod::privateKeyFile;
        server.privateKeyPath = QStringLiteral("~/keys/work");
        std::optional<QString> path;
        QCOMPARE(prepareIdentity(server, {}, path), QDir::homePath() + QStringLiteral("/keys/work"));
        QVERIFY(!path);
        server.privateKeyPath = QString();
        QVERIFY(!prepareIdentity(server, {}, path));
    }

    void destinationsThatMeanSomethingElseAreRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("result");
        QTest::newRow("name") << "ada"
                              << "host" << 22 << "ada@host";
        QTest::newRow("IPv6") << "ada"
                              << "::1" << 22 << "ada@[::1]";
        QTest::newRow("domain user") << "DOM\\ada"
                                     << "host" << 22 << "DOM\\ada@host";
        QTest::newRow("option as user") << "-oProxyCommand=id"
                                        << "host" << 22 << QString();
        QTest::newRow("option as host") << "ada"
                                        << "-oProxyCommand=id" << 22 << QString();
        QTest::newRow("no user") << ""
                                 << "host" << 22 << QString();
        QTest::newRow("no host") << "ada"
                                 << "" << 22 << QString();
        QTest::newRow("blank") << "ada"
                               << "my host" << 22 << QString();
        QTest::newRow("newline") << "ada"
                                 << "host\n"
                                 << 22 << QString();
        QTest::newRow("path") << "ada"
                              << "host/dir" << 22 << QString();
        QTest::newRow("port in the host") << "ada"
                                          << "1.2.3.4:22" << 22 << QString();
        QTest::newRow("second user") << "ada"
                                     << "bob@host" << 22 << QString();
        QTest::newRow("host in the user") << "evil:x"
                                          << "host" << 22 << QString();
        QTest::newRow("no port") << "ada"
                                 << "host" << 0 << QString();
        QTest::newRow("port too high") << "ada"
                                       << "host" << 65536 << QString();
    }

    void destinationsThatMeanSomethingElseAreRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, result);
        ServerConnection server = record();
        server.username = user;
        server.host = host;
        server.port = port;
        const std::optional<FileServiceError::Case> refusal = caseOf([&] { SSHDestination::check(server); });
        QCOMPARE(refusal == FileServiceError::Case::connectionFailed, result.isEmpty());
        if (!result.isEmpty())
            QCOMPARE(SSHDestination::text(server), result);
    }

    void keysAreDetectedByNameAndByTheirPublicHalf()
    {
        for (const char *name : {"work.pub", "work", "id_rsa.pub", "id_rsa", "known_hosts", "config", "id_ed25519"})
            QVERIFY(QFile(m_folder->filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly));
        QStringList names;
        for (const QString &path : SSHKeys::detected(m_folder->path()))
            names << QDir(path).dirName();
        QCOMPARE(names.join(u' '), QStringLiteral("id_ed25519 id_rsa work"));
        QVERIFY(SSHKeys::detected(m_folder->filePath(QStringLiteral("none"))).isEmpty());
    }

    void keyTextIsReadOnlyFromWhatMayBeAKey_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isKey");
        const QByteArray head = "-----BEGIN PRIVATE KEY-----\n";
        QTest::newRow("key") << head << true;
        QTest::newRow("largest") << head + QByteArray(65535 - head.size(), 'x') << true;
        QTest::newRow("too large") << head + QByteArray(65536 - head.size(), 'x') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("public key") << QByteArray("ssh-ed25519 AAAA") << false;
        QTest::newRow("not UTF-8") << head + "\xff" << false;
    }

    void keyTextIsReadOnlyFromWhatMayBeAKey()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, isKey);
        const QString path = m_folder->filePath(QStringLiteral("key"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const std::optional<QString> text = readKeyFileForSync(path);
        QCOMPARE(text.has_value(), isKey);
        if (isKey)
            QCOMPARE(text->toUtf8(), content);
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

MOORIX_TEST(SSHAuthHelperTest)
#include "SSHAuthHelperTest.moc"
