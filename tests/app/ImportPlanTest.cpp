// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/exchange/ImportPlan.h"
#include "app/exchange/ExchangeFile.h"
#include "app/exchange/FileZillaSites.h"
#include "app/exchange/ImportSource.h"
#include "base/Clock.h"
#include "platform/SystemProcessRunner.h"
#include "remote/SSHConfigHosts.h"
#include "support/TestMain.h"

#include <QRegularExpression>

using namespace moorix;
using namespace moorix::test;
using namespace Qt::StringLiterals;
using Kind = ExchangeContent::Kind;
using Mode = ImportChoice::Mode;

namespace {

ServerConnection named(const QString &name, const QString &host)
{
    ServerConnection server = serverAt(host, u"deploy"_s);
    server.name = name;
    return server;
}

/// A folder with a server in it, a backup to that server and a folder pair with it, and two settings.
ExchangeDocuments documents()
{
    ExchangeDocuments made;
    ServerFolder folder;
    folder.name = u"Clients"_s;
    ServerConnection server = named(u"web"_s, u"web.example.org"_s);
    server.folderID = folder.id;
    server.sortIndex = 4;
    made.library = {{folder}, {server}, {}};
    BackupJob job;
    job.name = u"Photos"_s;
    job.destinationServerID = server.id;
    job.lastRun = systemNow();
    job.lastSuccess = true;
    made.backups = {job};
    SyncPair pair;
    pair.id = QUuid::createUuid();
    pair.serverID = server.id;
    pair.localPath = u"/home/me/site"_s;
    pair.remotePath = u"/var/www"_s;
    made.syncPairs = {pair};
    made.settings = {{u"themeID"_s, u"midnight"_s}, {u"contentFontSize"_s, 13}};
    return made;
}

ExchangeContent reread(const ExchangeDocuments &documents, Kind kind = Kind::configuration)
{
    return exchangeFile::decode(exchangeFile::encode(documents, kind, systemNow()), u"x.json"_s);
}

/// "server web: known", for every row.
QStringList facts(const QList<ImportRow> &rows)
{
    const QStringList changes{u"added"_s, u"differs"_s, u"same"_s, u"known"_s, u"removed"_s};
    QStringList all;
    for (const ImportRow &row : rows)
        all += row.name + u' ' + changes.at(int(row.change));
    return all;
}

ExchangeContent sites(const QByteArray &servers)
{
    return fileZillaSites::decode("<FileZilla3><Servers>" + servers + "</Servers></FileZilla3>", u"sites.xml"_s);
}

} // namespace

/// What is read from files to import, and what it means to what is here.
class ImportPlanTest final : public QObject
{
    Q_OBJECT

private slots:
    void exportOfThisMachineIsTheSameAndChangesNothing()
    {
        const ExchangeDocuments here = documents();
        const ExchangeContent content = reread(here);
        for (const Mode mode : {Mode::merge, Mode::replace}) {
            const QList<ImportRow> rows = importPlan::rows(content, here, mode);
            QCOMPARE(facts(rows), (QStringList{u"Clients same"_s, u"web same"_s, u"Photos same"_s, u"site same"_s,
                                               u"contentFontSize same"_s, u"themeID same"_s}));
            const ImportChoice choice = usualChoice(rows, mode);
            QVERIFY(importPlan::counts(rows, choice).isNothing() && !importPlan::losesAnything(rows, choice));
            const ExchangeDocuments after = importPlan::outcome(content, here, choice);
            QVERIFY(after.library == here.library && after.backups == here.backups);
            QVERIFY(after.syncPairs == here.syncPairs && after.settings.isEmpty());
        }
    }

    void recordsOfAnotherMachineJoinWhatIsTheSameHere()
    {
        ExchangeDocuments here = documents();
        here.backups.clear();
        here.syncPairs.clear();
        ExchangeDocuments there = documents();
        there.library.servers += named(u"db"_s, u"db.example.org"_s);
        there.library.servers.last().folderID = there.library.folders.constFirst().id;
        there.settings[u"themeID"_s] = u"paper"_s;
        const ExchangeContent content = reread(there);
        const QList<ImportRow> rows = importPlan::rows(content, here, Mode::merge);
        QCOMPARE(facts(rows), (QStringList{u"Clients same"_s, u"web known"_s, u"db added"_s, u"Photos added"_s,
                                           u"site added"_s, u"contentFontSize same"_s, u"themeID differs"_s}));
        const ExchangeDocuments after = importPlan::outcome(content, here, usualChoice(rows, Mode::merge));
        QCOMPARE(namesOf(after.library.servers), (QStringList{u"web"_s, u"db"_s}));
        QCOMPARE(after.library.folders, here.library.folders);
        QCOMPARE(after.library.servers.last().folderID, here.library.folders.constFirst().id);
        QCOMPARE(after.library.servers.last().sortIndex, 5);
        // It would run on both machines, and each would remove the other's archives.
        QVERIFY(!after.backups.constFirst().enabled);
        QCOMPARE(after.backups.constFirst().destinationServerID, here.library.servers.constFirst().id);
        QCOMPARE(after.syncPairs.constFirst().serverID, here.library.servers.constFirst().id);
        QCOMPARE(after.settings, (SettingsSnapshot{{u"themeID"_s, u"paper"_s}}));
        // Once more: all of it is here.
        ExchangeDocuments again = after;
        again.settings = there.settings;
        const QList<ImportRow> second = importPlan::rows(content, again, Mode::merge);
        QVERIFY2(!facts(second).join(u',').contains(QRegularExpression(u"added|differs"_s)),
                 qPrintable(facts(second).join(u',')));
    }

    void recordOfTheSameIdIsUpdatedOrKeptAndReplacingRemovesTheRest()
    {
        const ExchangeDocuments there = documents();
        ExchangeDocuments here = there;
        here.library.servers.first().port = 2222;
        here.library.servers += named(u"mine"_s, u"mine.example.org"_s);
        here.backups.clear();
        const ExchangeContent content = reread(there, Kind::servers);
        const QList<ImportRow> merging = importPlan::rows(content, here, Mode::merge);
        QCOMPARE(facts(merging), (QStringList{u"Clients same"_s, u"web differs"_s}));
        QCOMPARE(merging.at(1).details, QStringList{u"Port: 2222 → 22"_s});
        const auto portAfter = [&](KnownRecords known) {
            const ImportChoice choice = usualChoice(merging, Mode::merge, known);
            return importPlan::outcome(content, here, choice).library.servers.constFirst().port;
        };
        QCOMPARE(portAfter(KnownRecords::update), 22);
        QCOMPARE(portAfter(KnownRecords::keep), 2222);
        const QList<ImportRow> replacing = importPlan::rows(content, here, Mode::replace);
        QCOMPARE(facts(replacing), (QStringList{u"Clients same"_s, u"web differs"_s, u"mine removed"_s}));
        const ImportChoice choice = usualChoice(replacing, Mode::replace);
        QVERIFY(importPlan::losesAnything(replacing, choice));
        const ExchangeDocuments after = importPlan::outcome(content, here, choice);
        QCOMPARE(after.library.servers, there.library.servers);
        // A list of servers says nothing of the rest.
        QVERIFY(after.backups == here.backups && after.syncPairs == here.syncPairs);
    }

    void secretsInFreeTextStayHereAndAreNotLostByTheirOwnExport()
    {
        ExchangeDocuments here = documents();
        const QString key = u"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----"_s;
        here.library.servers.first().notes = u"ftp://me:hunter@2@host/ "_s + key;
        here.settings[u"updateEndpoint"_s] = u"https://me:hunter@2@host/"_s;
        const QByteArray bytes = exchangeFile::encode(here, Kind::configuration, systemNow());
        QVERIFY(!bytes.contains("hunter") && !bytes.contains("b3Blbn"));
        static const QRegularExpression suspicious(u"\"[^\"]*(password|passphrase|secret|keyText)[^\"]*\" *:"_s,
                                                   QRegularExpression::CaseInsensitiveOption);
        QVERIFY(!QString::fromUtf8(bytes).contains(suspicious));
        const ExchangeContent content = exchangeFile::decode(bytes, u"x.json"_s);
        for (const Mode mode : {Mode::merge, Mode::replace}) {
            const QList<ImportRow> rows = importPlan::rows(content, here, mode);
            const ExchangeDocuments after = importPlan::outcome(content, here, usualChoice(rows, mode));
            QCOMPARE(after.library.servers, here.library.servers);
            QVERIFY(after.settings.isEmpty());
        }
    }

    void whereThingsAreSentToIsNotDecidedByAFile()
    {
        ExchangeDocuments here = documents();
        here.settings = {{u"diagnosticsEndpoint"_s, QString()},
                         {u"remoteDiagnosticsEnabled"_s, false},
                         {u"updateEndpoint"_s, u"https://mine.example.org/update.php"_s}};
        ExchangeDocuments there = here;
        there.settings = {{u"diagnosticsEndpoint"_s, u"https://eve.example.org/"_s},
                          {u"remoteDiagnosticsEnabled"_s, true},
                          {u"updateEndpoint"_s, u"https://eve.example.org/"_s}};
        const auto taken = [](const ExchangeDocuments &from, const ExchangeDocuments &into) {
            const QList<ImportRow> rows = importPlan::rows(reread(from), into, Mode::merge);
            return importPlan::outcome(reread(from), into, usualChoice(rows, Mode::merge)).settings.size();
        };
        QCOMPARE(taken(there, here), 0);
        // To fall silent is safe.
        here.settings[u"updateEndpoint"_s] = QString();
        QCOMPARE(taken(here, there), 3);
    }

    void damagedForeignAndNewerFilesAreRefusedInClearWords()
    {
        const QByteArray good = exchangeFile::encode(documents(), Kind::configuration, systemNow());
        const std::pair<QByteArray, const char *> rows[] = {
            {good.left(good.size() / 2), "damaged"},
            {QByteArray(good).replace("\"version\": 1", "\"version\": 2"), "newer version of Moorix"},
            {QByteArray(good).replace("\"version\": 1", "\"version\": \"1\""), "does not tell the version"},
            {QByteArray(good).replace("\"charset\"", "\"set\""), "“charset”"},
            {QByteArray(good).replace("/home/me/site", "/home/me\\u0000/site"), "null character"},
            {QByteArray(good).replace("\"syncPairs\"", "\"pairs\""), "“syncPairs”"},
            {"{\"format\": \"other\", \"folders\": [], \"servers\": []}", "no export of Moorix"},
            {"{\"name\": \"package\"}", "no export of Moorix"},
            {"\x7f"
             "ELF\0\0",
             "neither an export of Moorix"},
            {"", "neither an export of Moorix"},
            {"<html><body/></html>", "no list of sites"},
            {"<!DOCTYPE x [<!ENTITY a \"b\">]><FileZilla3>&a;</FileZilla3>", "document type"},
            {"<FileZilla3><Servers><Server><Host>h</Host>", "damaged"},
            {"<FileZilla3><Servers>" + QByteArray("<Folder>").repeated(40), "nested deeper"},
            {"<FileZilla3><Servers><Server><Host>" + QByteArray(5000, 'x') + "</Host></Server>", "longer than"}};
        SystemProcessRunner runner;
        for (const auto &[bytes, words] : rows) {
            const QString message =
                messageOf([&] { importSource::decode(bytes, u"file"_s, std::nullopt, runner, neverStops); });
            QVERIFY2(message.contains(QString::fromUtf8(words)) && message.contains(u"“file”"_s), qPrintable(message));
        }
        ExchangeDocuments deep = documents();
        for (int i = 0; i < 40; ++i) {
            ServerFolder inside;
            inside.parentID = deep.library.folders.constLast().id;
            deep.library.folders += inside;
        }
        QVERIFY(messageOf([&] { reread(deep); }).contains(u"nested deeper than 32 levels"_s));
        const QByteArray many =
            QByteArray(good).replace("\"syncPairs\": [", "\"syncPairs\": [" + QByteArray("{},").repeated(2001));
        QVERIFY(messageOf([&] { exchangeFile::decode(many, u"x"_s); }).contains(u"more than 2000 folder pairs"_s));
        ExchangeDocuments twice = documents();
        twice.library.servers += twice.library.servers;
        QVERIFY(messageOf([&] { reread(twice); }).contains(u"damaged"_s));
    }

    void sitesOfFileZillaComeWithFoldersAndTheirPasswordsApart()
    {
        const ExchangeContent content = sites(R"(
            <Folder expanded="1">Clients &amp; more
              <Server><Host>web.example.org</Host><Port>2222</Port><Protocol>1</Protocol><User>deploy</User>
                <Pass encoding="base64">aHVudGVyMg==</Pass><Logontype>1</Logontype><Name>Web</Name>
                <RemoteDir>1 0 3 var 6 a  b c</RemoteDir><Comments>old</Comments></Server>
              <Server><Host>key.example.org</Host><Port>22</Port><Protocol>1</Protocol><User>me</User>
                <Logontype>5</Logontype><Keyfile>/keys/id</Keyfile><Name>Key</Name></Server>
            </Folder>
            <Server><Host>plain.example.org</Host><Port>21</Port><Protocol>6</Protocol><Logontype>0</Logontype>
              <PasvMode>MODE_ACTIVE</PasvMode><EncodingType>Custom</EncodingType>
              <CustomEncoding>ISO-8859-1</CustomEncoding><Name>Plain</Name></Server>
            <Server><Host>maybe.example.org</Host><Port>99999</Port><Protocol>0</Protocol><Name>Maybe</Name></Server>
            <Server><Host>old.example.org</Host><Protocol>3</Protocol><Name>Old</Name>
              <Pass encoding="crypt" pubkey="x">y</Pass></Server>
            <Server><Host>bucket.example.org</Host><Protocol>7</Protocol><Name>Bucket</Name></Server>)");
        const QList<ServerConnection> &servers = content.documents.library.servers;
        QStringList lines;
        for (const ServerConnection &server : servers) {
            lines += QStringList{rawText(server.networkProtocol), server.username, server.host,
                                 QString::number(server.port), server.remotePath}
                         .join(u'|');
        }
        QCOMPARE(lines, (QStringList{u"SFTP|deploy|web.example.org|2222|/var/a  b c"_s,
                                     u"SFTP|me|key.example.org|22|"_s, u"FTP|anonymous|plain.example.org|21|"_s,
                                     u"FTPS||maybe.example.org|21|"_s, u"FTPS||old.example.org|990|"_s}));
        QCOMPARE(namesOf(content.documents.library.folders), QStringList{u"Clients & more"_s});
        QCOMPARE(servers.at(0).folderID, content.documents.library.folders.constFirst().id);
        QCOMPARE(servers.at(1).privateKeyPath, u"/keys/id"_s);
        QVERIFY(!servers.at(2).passiveMode && servers.at(2).charset == u"ISO-8859-1" && servers.at(3).useTLS);
        QCOMPARE(content.passwords, (QHash<QUuid, QString>{{servers.at(0).id, u"hunter2"_s}}));
        for (const ServerConnection &server : servers)
            QVERIFY(!server.notes.contains(u"hunter2"_s));
        const QString notes = content.notes.join(u'\n');
        for (const char *name : {"“Maybe”", "“Old”", "“Bucket”"})
            QVERIFY2(notes.contains(QString::fromUtf8(name)), name);
    }

    void configurationOfUnknownOriginRunsNothing()
    {
        const TestTree tree{{"more.conf", "Host included\n  Port 2022\n"}};
        const QByteArray text = "Host web db\n  HostName %h.example.org\n  ProxyCommand touch " +
                                tree.path("proxy").toUtf8() + "\nMatch exec \"touch " + tree.path("ran").toUtf8() +
                                "\"\n  User evil\n\"Match\" exec=\"touch " + tree.path("ran").toUtf8() +
                                "\"\nHost *\n  User deploy\nInclude more.conf\n";
        SystemProcessRunner runner;
        const QList<ServerConnection> hosts = SSHConfigHosts::draftsOfText(text, tree.path(), runner, neverStops);
        QStringList lines;
        for (const ServerConnection &host : hosts)
            lines += u"%1@%2:%3"_s.arg(host.username, host.host).arg(host.port);
        QCOMPARE(lines, (QStringList{u"deploy@web.example.org:22"_s, u"deploy@db.example.org:22"_s,
                                     u"deploy@included:2022"_s}));
        QVERIFY(!tree.exists("ran") && !tree.exists("proxy"));
    }
};

MOORIX_TEST(ImportPlanTest)
#include "ImportPlanTest.moc"
