// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemProcessRunner.h"
#include "remote/HostKeys.h"
#include "remote/SFTPService.h"
#include "remote/SSHAuthHelper.h"
#include "remote/SSHConfigHosts.h"
#include "remote/SSHDestination.h"
#include "remote/SSHKeys.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QDir>

using namespace moorix;
using namespace Qt::StringLiterals;
using namespace moorix::test;
using namespace moorix::SSHAuthHelper;

namespace {

ServerConnection record()
{
    ServerConnection server = serverAt(u"host.example"_s, u"ada"_s);
    server.id = QUuid(u"{0a1b2c3d-0000-4000-8000-000000000001}"_s);
    return server;
}

constexpr auto privateOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

} // namespace

/// How a login is prepared, and whom it trusts.
class SSHLoginTest final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestTree> m_tree;

private slots:
    void init()
    {
        m_tree = std::make_unique<TestTree>();
        qputenv("TMPDIR", m_tree->path().toUtf8());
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
                 u"-o StrictHostKeyChecking=yes -o ConnectTimeout=20 -o NumberOfPasswordPrompts=1 -o Compression=no "
                 "-o Ciphers=chacha20-poly1305@openssh.com,aes128-gcm@openssh.com,aes256-gcm@openssh.com "
                 "-o ServerAliveInterval=15 -o ServerAliveCountMax=3 -o ControlMaster=auto "
                 "-o ControlPath=/tmp/moorix-ssh-0A1B2C3D -o ControlPersist=120 -o IdentitiesOnly=yes -i /k"_s);
        std::optional<QString> key;
        const QString terminal = sshLaunchArgs(server, {}, key).arguments.join(u' ');
        QVERIFY(terminal.endsWith(u" -p 22 ada@host.example"_s) && terminal.contains(u"Compression=no"_s));
        QVERIFY(!terminal.contains(u"ControlMaster=auto"_s));
    }

    void secretReachesTheClientThroughFilesThatVanish()
    {
        const ConnectionCredentials secrets{u"pä ss\"$(x)\n"_s, {}, {}, {}};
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
            const Environment auth = authEnvironment(server, {u"word"_s, {}, {}, u"phrase"_s});
            QCOMPARE(auth.cleanup.empty() ? QByteArray() : contentOf(auth.cleanup.front().path()), used.value(method));
            const Environment none = authEnvironment(server, {QString(), {}, {}, QString()});
            QVERIFY(none.cleanup.empty() && !none.env.contains(u"SSH_ASKPASS"_s));
        }
    }

    void pastedKeyIsWrittenOnceAndAKeyFileIsUsedInPlace()
    {
        ServerConnection server = record();
        server.authMethod = AuthMethod::privateKeyPasted;
        ConnectionCredentials secrets{{}, u"PRIVATE KEY\n"_s, {}, {}};
        std::optional<QString> path;
        const std::optional<QString> first = prepareIdentity(server, secrets, path);
        QCOMPARE(first, path);
        QCOMPARE(contentOf(*first), QByteArray("PRIVATE KEY\n"));
        QCOMPARE(QFile::permissions(*first), privateOnly);
        QCOMPARE(prepareIdentity(server, secrets, path), first);
        cleanupIdentity(path);
        QVERIFY(!path && QDir(m_tree->path()).isEmpty());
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
            m_tree->write(name, {});
        QStringList names;
        for (const QString &path : SSHKeys::detected(m_tree->path()))
            names << QDir(path).dirName();
        QCOMPARE(names.join(u' '), u"id_ed25519 id_rsa work"_s);
        QVERIFY(SSHKeys::detected(m_tree->path(u"none"_s)).isEmpty());
    }

    void keyTextIsReadOnlyFromWhatMayBeAKey()
    {
        const auto textOf = [&](const QByteArray &content) {
            m_tree->write("key", content);
            return readKeyFileForSync(m_tree->path("key"));
        };
        const QByteArray head = "-----BEGIN PRIVATE KEY-----\n";
        const QByteArray largest = head + QByteArray(65535 - head.size(), 'x');
        QCOMPARE(textOf(largest), std::optional(QString::fromUtf8(largest)));
        for (const QByteArray &content : {largest + 'x', QByteArray(), QByteArray("ssh-ed25519 AAAA"), head + '\xff'})
            QVERIFY2(!textOf(content), content.left(40).constData());
    }

    void firstConnectionMakesTheOfferedKeyKnownUnlessCheckingIsStrict()
    {
        const TestServer sshd;
        const auto clients = std::make_shared<IsolatedClients>(sshd.knownHostsPath());
        ServerConnection server = sshd.connection();
        const QStringList offered = HostKeys::offeredFingerprints(server, *clients, neverStops);
        QCOMPARE(offered.size(), 1);
        QVERIFY(offered.constFirst().startsWith(u"ED25519 SHA256:"_s));
        QVERIFY(HostKeys::knownFingerprints(server, *clients, neverStops).isEmpty());
        server.strictHostKeyChecking = true;
        SFTPService strict(server, {}, clients);
        QVERIFY(messageOf([&] { strict.connect(neverStops); }).contains(u"is not known yet"_s));

        server.strictHostKeyChecking = false;
        SFTPService service(server, {}, clients);
        service.connect(neverStops);
        service.disconnect();
        QCOMPARE(HostKeys::knownFingerprints(server, *clients, neverStops), offered);
        // Behind what has no line end of its own, a key stands on a line of its own.
        putFile(sshd.knownHostsPath(), "# by hand");
        HostKeys::trust(server, offered, *clients, neverStops);
        QCOMPARE(HostKeys::knownFingerprints(server, *clients, neverStops), offered);
    }

    void changedKeyIsRefusedUntilItIsConfirmedAndReplacesNoOther()
    {
        const TestServer sshd;
        const QByteArray otherKey = contentOf(sshd.keyPath() + u".pub"_s).trimmed();
        const QByteArray elsewhere = "elsewhere.example " + otherKey;
        ServerConnection server = sshd.connection();
        server.strictHostKeyChecking = true;
        for (const bool hashesNames : {false, true}) {
            IsolatedClients clients(sshd.knownHostsPath());
            clients.setHashesKnownHosts(hashesNames);
            putFile(sshd.knownHostsPath(),
                    u"[127.0.0.1]:%1 "_s.arg(sshd.port()).toUtf8() + otherKey + '\n' + elsewhere);
            SFTPService service(server, {}, std::shared_ptr<ProcessRunner>(&clients, [](ProcessRunner *) {}));
            QVERIFY(messageOf([&] {
                        service.connect(neverStops);
                    }).startsWith(u"Could not connect: the key of 127.0.0.1 has changed."_s));
            const QStringList shown = HostKeys::offeredFingerprints(server, clients, neverStops);
            const QStringList before = HostKeys::knownFingerprints(server, clients, neverStops);
            QVERIFY(messageOf([&] {
                        HostKeys::trust(server, before, clients, neverStops);
                    }).contains(u"now shows other keys"_s));
            QCOMPARE(HostKeys::knownFingerprints(server, clients, neverStops), before);
            HostKeys::trust(server, shown, clients, neverStops);
            QCOMPARE(HostKeys::knownFingerprints(server, clients, neverStops), shown);
            service.connect(neverStops);
            service.disconnect();
            const QByteArray text = contentOf(sshd.knownHostsPath());
            QVERIFY(text.contains(elsewhere + '\n'));
            QCOMPARE(text.contains("127.0.0.1"), !hashesNames);
        }
    }

    void unreachableHostShowsNoKey()
    {
        const ServerConnection server = serverAt(u"127.0.0.1"_s, u"ada"_s, 1);
        SystemProcessRunner runner;
        QVERIFY(messageOf([&] {
                    HostKeys::offeredFingerprints(server, runner, neverStops);
                }).startsWith(u"127.0.0.1 shows no key on port 1."_s));
    }

    void hostsOfTheConfigurationBecomeDrafts()
    {
        const TestTree tree{{"key", "PRIVATE KEY"},
                            {"more-1", "Host first\n  User bob\n  IdentityFile /nowhere/key\n"}};
        const QString config = tree.path("config");
        const QString key = tree.path("key");
        tree.write("config", u"Include %1/more-*\nhost = web \"web two\" *.example !not\n  HostName web.example\n"
                             "  Port 2200\n  User ada\n  IdentityFile %1/key\nHost web plain\nInclude missing\n"_s
                                 .arg(tree.path())
                                 .toUtf8());
        QCOMPARE(SSHConfigHosts::aliases(config).join(u','), u"first,web,web two,plain"_s);
        QVERIFY(SSHConfigHosts::aliases(u"/nowhere/config"_s).isEmpty());

        SystemProcessRunner runner;
        const QList<ServerConnection> drafts = SSHConfigHosts::drafts(config, runner, neverStops);
        QStringList described;
        for (const ServerConnection &draft : drafts) {
            described << u"%1=%2@%3:%4 %5"_s
                             .arg(draft.name, draft.name == u"plain"_s ? QString() : draft.username, draft.host)
                             .arg(draft.port)
                             .arg(draft.privateKeyPath.value_or(u"no key"_s));
        }
        QCOMPARE(described.join(u'\n'), u"first=bob@first:22 no key\nweb=ada@web.example:2200 %1\n"
                                        "plain=@plain:22 no key"_s.arg(key));
    }
};

MOORIX_TEST(SSHLoginTest)
#include "SSHLoginTest.moc"
