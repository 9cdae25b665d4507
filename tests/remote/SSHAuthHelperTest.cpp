// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/SSHAuthHelper.h"
#include "remote/ControlSocket.h"
#include "remote/SSHDestination.h"
#include "remote/SSHKeys.h"
#include "servers/ServerConnection.h"
#include "support/Shorthand.h"
#include "support/TestMain.h"
#include "support/TestTree.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace moorix;
using namespace Qt::StringLiterals;
using namespace moorix::test;
using namespace moorix::SSHAuthHelper;

namespace {

ServerConnection record()
{
    ServerConnection server;
    server.id = QUuid(u"{0a1b2c3d-0000-4000-8000-000000000001}"_s);
    server.host = u"host.example"_s;
    server.username = u"ada"_s;
    return server;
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

    void optionsAreExactlyTheseInThisOrder()
    {
        ServerConnection server = record();
        QCOMPARE(authOptions(server, std::nullopt, Multiplex::no, Interactive::no).join(u' '),
                 u"-o StrictHostKeyChecking=accept-new -o ConnectTimeout=20 -o NumberOfPasswordPrompts=1"_s);
        server.keepAliveSeconds = 15;
        server.strictHostKeyChecking = true;
        QCOMPARE(authOptions(server, u"/k"_s, Multiplex::yes, Interactive::yes).join(u' '),
                 u"-o StrictHostKeyChecking=yes -o ConnectTimeout=20 -o NumberOfPasswordPrompts=1 "
                 "-o Compression=no -o "
                 "Ciphers=chacha20-poly1305@openssh.com,aes128-gcm@openssh.com,aes256-gcm@openssh.com "
                 "-o ServerAliveInterval=15 -o ServerAliveCountMax=3 -o ControlMaster=auto "
                 "-o ControlPath=/tmp/moorix-ssh-0A1B2C3D -o ControlPersist=120 -o IdentitiesOnly=yes "
                 "-i /k"_s);
        std::optional<QString> key;
        const QString terminal = sshLaunchArgs(server, {}, key).arguments.join(u' ');
        QVERIFY(terminal.endsWith(u" -p 22 ada@host.example"_s) && terminal.contains(u"Compression=no"_s));
        QVERIFY(!terminal.contains(u"ControlMaster=auto"_s));
    }

    void secretReachesTheClientThroughFilesThatVanish()
    {
        ConnectionCredentials secrets;
        secrets.password = u"pä ss\"$(x)\n"_s;
        QString secretPath;
        QString scriptPath;
        {
            qunsetenv("DISPLAY");
            const Environment auth = authEnvironment(record(), secrets);
            QCOMPARE(auth.cleanup.size(), size_t(2));
            secretPath = auth.cleanup.at(0).path();
            scriptPath = auth.cleanup.at(1).path();
            QCOMPARE(contentOf(secretPath), secrets.password->toUtf8());
            QCOMPARE(contentOf(scriptPath), "#!/bin/sh\ncat \"" + secretPath.toUtf8() + "\"\n");
            QCOMPARE(QFile::permissions(secretPath), privateOnly);
            QCOMPARE(QFile::permissions(scriptPath), privateOnly | QFile::ExeOwner | QFile::ExeUser);
            QCOMPARE(auth.env.value(u"SSH_ASKPASS"_s), scriptPath);
            QCOMPARE(auth.env.value(u"SSH_ASKPASS_REQUIRE"_s), u"force"_s);
            QCOMPARE(auth.env.value(u"DISPLAY"_s), u":0"_s);
            QVERIFY(!auth.env.toStringList().join(u' ').contains(*secrets.password));
        }
        QVERIFY(!QFile::exists(secretPath) && !QFile::exists(scriptPath));
    }

    void onlyTheSecretOfTheMethodIsUsed()
    {
        const QMap<AuthMethod, QByteArray> used{{AuthMethod::password, "word"},
                                                {AuthMethod::privateKeyFile, "phrase"},
                                                {AuthMethod::privateKeyPasted, "phrase"}};
        for (const AuthMethod method : allAuthMethods) {
            ServerConnection server = record();
            server.authMethod = method;
            ConnectionCredentials secrets;
            secrets.password = u"word"_s;
            secrets.passphrase = u"phrase"_s;
            const Environment auth = authEnvironment(server, secrets);
            QCOMPARE(auth.cleanup.empty() ? QByteArray() : contentOf(auth.cleanup.front().path()), used.value(method));
            secrets.password = secrets.passphrase = QString();
            const Environment none = authEnvironment(server, secrets);
            QVERIFY(none.cleanup.empty() && !none.env.contains(u"SSH_ASKPASS"_s));
        }
    }

    void pastedKeyIsWrittenOnceAndAKeyFileIsUsedInPlace()
    {
        ServerConnection server = record();
        server.authMethod = AuthMethod::privateKeyPasted;
        ConnectionCredentials secrets;
        secrets.privateKeyText = u"PRIVATE KEY\n"_s;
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
        server.authMethod = AuthMethod::privateKeyFile;
        server.privateKeyPath = u"~/keys/work"_s;
        QCOMPARE(prepareIdentity(server, {}, path), QDir::homePath() + u"/keys/work"_s);
        QVERIFY(!path);
    }

    void destinationsThatMeanSomethingElseAreRefused()
    {
        const auto destination = [](const QString &user, const QString &host, int port = 22) {
            ServerConnection server = record();
            server.username = user;
            server.host = host;
            server.port = port;
            const std::optional<FileServiceError::Case> refusal = caseOf([&] { SSHDestination::check(server); });
            return refusal == FileServiceError::Case::connectionFailed ? QString() : SSHDestination::text(server);
        };
        QCOMPARE(destination(u"DOM\\ada"_s, u"host"_s), u"DOM\\ada@host"_s);
        QCOMPARE(destination(u"ada"_s, u"::1"_s), u"ada@[::1]"_s);
        for (const QString &user : {u""_s, u"-oProxyCommand=id"_s, u"evil:x"_s})
            QCOMPARE(destination(user, u"host"_s), QString());
        for (const QString &host :
             {u""_s, u"-oProxyCommand=id"_s, u"my host"_s, u"host\n"_s, u"host/dir"_s, u"1.2.3.4:22"_s, u"bob@host"_s})
            QCOMPARE(destination(u"ada"_s, host), QString());
        for (const int port : {0, 65536})
            QCOMPARE(destination(u"ada"_s, u"host"_s, port), QString());
    }

    void keysAreDetectedByNameAndByTheirPublicHalf()
    {
        for (const char *name : {"work.pub", "work", "id_rsa.pub", "id_rsa", "known_hosts", "config", "id_ed25519"})
            QVERIFY(QFile(m_folder->filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly));
        QStringList names;
        for (const QString &path : SSHKeys::detected(m_folder->path()))
            names << QDir(path).dirName();
        QCOMPARE(names.join(u' '), u"id_ed25519 id_rsa work"_s);
        QVERIFY(SSHKeys::detected(m_folder->filePath(u"none"_s)).isEmpty());
    }

    void keyTextIsReadOnlyFromWhatMayBeAKey()
    {
        const QString path = m_folder->filePath(u"key"_s);
        const auto textOf = [&](const QByteArray &content) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
                       ? readKeyFileForSync(path)
                       : QString();
        };
        const QByteArray head = "-----BEGIN PRIVATE KEY-----\n";
        const QByteArray largest = head + QByteArray(65535 - head.size(), 'x');
        QCOMPARE(textOf(largest), std::optional(QString::fromUtf8(largest)));
        for (const QByteArray &content : {largest + 'x', QByteArray(), QByteArray("ssh-ed25519 AAAA"), head + '\xff'})
            QVERIFY2(!textOf(content), content.left(40).constData());
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

MOORIX_TEST(SSHAuthHelperTest)
#include "SSHAuthHelperTest.moc"
