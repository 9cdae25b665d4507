// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedFileService.h"
#include "support/TestMain.h"
#include "transfers/TransferEngine.h"
#include "ui/Favorites.h"
#include "ui/HostKeyPanel.h"
#include "ui/QuickConnectAddress.h"
#include "ui/TransferText.h"
#include "ui/pane/FolderTally.h"
#include "ui/pane/PermissionsEditor.h"
#include "ui/pane/QuickLookContent.h"
#include "ui/pane/TypeAhead.h"
#include "ui/servers/ConnectionRules.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>

using namespace moorix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace moorix::test;
using Kind = QuickLookContent::Kind;

/// The parts of windows and panes that can be tried without one.
class PartsTest final : public QObject
{
    Q_OBJECT

    const ServerConnection m_usable = serverAt(u"web-01"_s, u"deploy"_s);

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void timeLeftIsSaidAsAPersonWould()
    {
        const std::tuple<qint64, double, const char *> rows[] = {{1001, 100.0, "11 s left"},
                                                                 {5900, 100.0, "59 s left"},
                                                                 {6100, 100.0, "1 min left"},
                                                                 {3590, 1.0, "1 h 0 min left"},
                                                                 {7500, 1.0, "2 h 5 min left"}};
        for (const auto &[bytes, rate, text] : rows)
            QCOMPARE(TransferText::timeLeft(bytes, rate), QLatin1String(text));
        for (const auto &[bytes, rate] :
             {std::pair(0LL, 100.0), std::pair(-5LL, 100.0), std::pair(100LL, 0.0), std::pair(1LL << 40, 1.0)})
            QCOMPARE(TransferText::timeLeft(bytes, rate), QString());
    }

    void progressNeverPassesTheEnd()
    {
        TransferStatus transfer;
        QCOMPARE(TransferText::permille(transfer), -1);
        transfer.filesTotal = 4;
        transfer.filesDone = 1;
        QCOMPARE(TransferText::permille(transfer), 250);
        // Files grow while they are copied.
        transfer.bytesTotal = 1000;
        transfer.bytesDone = 1200;
        QCOMPARE(TransferText::permille(transfer), 1000);
        transfer.filesDone = 4;
        QVERIFY(TransferText::progress(transfer).contains(u"file 4 of 4"_s));
    }

    void endedTransferTellsWhatItDidHowLongItTookAndHowFastItWas()
    {
        TransferStatus transfer;
        transfer.state = TransferStatus::State::failed;
        transfer.failures = {u"a"_s, u"b"_s};
        transfer.filesDone = 1;
        transfer.bytesDone = 214;
        transfer.skipped = 3;
        QCOMPARE(TransferText::outcome(transfer), u"2 failed · 1 file · 214 bytes · 3 skipped"_s);
        // What it had done before a restart is not known.
        transfer.filesDone = transfer.bytesDone = transfer.skipped = 0;
        QCOMPARE(TransferText::outcome(transfer), u"2 failed"_s);
        transfer.state = TransferStatus::State::finished;
        transfer.failures.clear();
        transfer.filesDone = 3;
        transfer.bytesDone = 12'000'000;
        transfer.timeTaken = std::chrono::milliseconds(4100);
        transfer.averageRate = 2.93e6;
        QCOMPARE(TransferText::outcome(transfer), u"3 files · 12.0 MB · 4 s · 2.9 MB/s"_s);
        const std::pair<int, const char *> rows[] = {
            {999, "under 1 s"}, {59'600, "1 min 0 s"}, {3'599'400, "59 min 59 s"}, {3'599'500, "1 h 0 min"}};
        for (const auto &[msecs, text] : rows)
            QCOMPARE(TransferText::duration(std::chrono::milliseconds(msecs)), QLatin1String(text));
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(TransferText::moment(now.addDays(-1)).endsWith(u", "_s + TransferText::moment(now)));
    }

    void favouritesSurviveAnyNameAndDamagedOnesAreLeftOut()
    {
        const QStringList odd{u"/a,b"_s, u"/line\nbreak"_s, u"/\"quoted\""_s, u"/Ünïcode"_s};
        QString raw;
        for (const QString &path : odd)
            raw = Favorites::adding(raw, path);
        QCOMPARE(Favorites::parse(raw), odd);
        QCOMPARE(Favorites::adding(raw, odd.first()), raw);
        for (const QString &path : odd)
            raw = Favorites::removing(raw, path);
        QCOMPARE(raw, QString());
        QCOMPARE(Favorites::parse(u"[\"/a\", 7, \"relative\", null, \"/a\"]"_s), QStringList{u"/a"_s});
        QCOMPARE(Favorites::parse(u"/a\n\n/b"_s), (QStringList{u"/a"_s, u"/b"_s}));
        QCOMPARE(Favorites::parse(u"{\"/a\""_s), QStringList());
    }

    void onlyHostKeyFailuresAreTakenForOnes()
    {
        using Reason = HostKeyPanel::Reason;
        QCOMPARE(HostKeyPanel::reasonOf(u"WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!"_s), Reason::keyChanged);
        QCOMPARE(HostKeyPanel::reasonOf(
                     u"No ED25519 host key is known for web-01 and you have requested strict checking."_s),
                 Reason::hostUnknown);
        QCOMPARE(HostKeyPanel::reasonOf(u"me@web-01: Permission denied (publickey)."_s), std::nullopt);
    }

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
        ServerConnection server = m_usable;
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
        const auto row = [&](Field field, auto Server::*member, auto value) {
            Server server = m_usable;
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

    void typeAheadFindsTheRow()
    {
        const QStringList names{u"aa"_s, u"alpha"_s, u"beta"_s, u"better"_s, u"Bravo"_s, u"cc"_s};
        // A prefix, whatever the case; a longer one stays where it fits; after a pause a new word; one letter again
        // walks on and starts over; inside a name when none begins so.
        const std::tuple<const char *, std::chrono::milliseconds, const char *> rows[] = {
            {"BR", 10ms, "Bravo"},  {"be", 10ms, "beta"},  {"bc", 1500ms, "cc"},   {"bb", 10ms, "better"},
            {"bbbb", 10ms, "beta"}, {"ph", 10ms, "alpha"}, {"zz", 10ms, "nothing"}};
        for (const auto &[typed, pause, expected] : rows) {
            TypeAhead typeAhead;
            int current = 0;
            std::optional<int> found;
            std::chrono::milliseconds now = 5s;
            for (const QChar letter : QString::fromLatin1(typed)) {
                now += pause;
                found = typeAhead.type(
                    letter, now, {int(names.size()), current, [&](int at) -> const QString & { return names.at(at); }});
                current = found.value_or(current);
            }
            QCOMPARE(names.value(found.value_or(-1), u"nothing"_s), QLatin1String(expected));
        }
        QVERIFY(!TypeAhead().type(u"a"_s, 1s, {}));
    }

    void quickLookTellsTextsPicturesAndOtherBytesApart()
    {
        // UTF-8; what is none is Latin-1; UTF-16 with a mark.
        const std::tuple<QByteArray, Kind, const char *> rows[] = {
            {"gr\xc3\xbc\xc3\x9f", Kind::text, "grüß"},
            {"gr\xfc\xdf", Kind::text, "grüß"},
            {QByteArray("\xff\xfe\x61\0b\0", 6), Kind::text, "ab"},
            {QByteArray("ab\0\xff", 4), Kind::hex, "00000000 61 62 00 ff ab··"},
            {"", Kind::message, "The file is empty."}};
        for (const auto &[bytes, kind, text] : rows) {
            const QuickLookContent content = QuickLookContents::fromBytes(bytes);
            QCOMPARE(content.text.simplified(), QString::fromUtf8(text));
            QCOMPARE(content.kind, kind);
        }
        QBuffer picture;
        QVERIFY(QImage(3, 2, QImage::Format_RGB32).save(&picture, "PNG"));
        const QuickLookContent content = QuickLookContents::fromBytes(picture.data());
        QCOMPARE(content.kind, Kind::image);
        QCOMPARE(content.image.size(), QSize(3, 2));
        QCOMPARE(content.remark, u"3 × 2 pixels"_s);
    }

    void quickLookCutsALongTextBetweenCharacters()
    {
        // An odd first byte puts the limit into the middle of a character.
        const QByteArray bytes = "a" + QByteArray("\xc3\xbc").repeated(QuickLookContents::maxTextBytes / 2 + 10);
        const QuickLookContent content = QuickLookContents::fromBytes(bytes);
        QCOMPARE(content.text.size(), QuickLookContents::maxTextBytes / 2);
        QCOMPARE(content.text.back(), u'ü');
        QVERIFY(!content.remark.isEmpty());
    }

    void quickLookRefusesWhatIsTooLargeWithoutReadingIt()
    {
        ScriptedFileService files{{"/large", "0123456789"}};
        files.failOn(u"/large"_s, u"It was read."_s);
        const QuickLookContent content = QuickLookContents::load(files, entryAt(u"/large"_s, 10), 9, {});
        QCOMPARE(content.kind, Kind::message);
        QVERIFY2(content.text.contains(u"10 bytes"_s), qPrintable(content.text));
    }

    void tallyCountsEverythingBelowButFollowsNoLink()
    {
        ScriptedFileService files{
            {"/top/a", "123"}, {"/top/.hidden", "4"}, {"/top/deep/er/b", "56"}, {"/top/locked/c"}};
        files.putLink(u"/top/deep/loop"_s, u"/top"_s);
        files.failOn(u"/top/locked"_s, u"Permission denied."_s);
        FolderTally tally;
        countInto(tally, files, files.list(u"/"_s, HiddenFiles::included, {}), {});
        QCOMPARE(tally.folders, 4);
        QCOMPARE(tally.files, 4);
        QVERIFY(tally.bytes >= 6);
        QCOMPARE(tally.unreadable, 1);
    }

    void permissionBoxesAndNumberSayTheSame()
    {
        PermissionsEditor editor;
        auto *number = editor.findChild<QLineEdit *>();
        const auto box = [&](int i) { return editor.findChild<QCheckBox *>(u"permission%1"_s.arg(i)); };
        editor.setPermissions(u"rwxr-x---"_s);
        QCOMPARE(number->text(), u"750"_s);
        box(8)->click();
        QCOMPARE(editor.octal().value_or(QString()), u"751"_s);
        number->setText(u"4640"_s);
        QVERIFY(box(0)->isChecked() && box(1)->isChecked() && !box(2)->isChecked() && !box(8)->isChecked());
        box(2)->click();
        QCOMPARE(editor.octal().value_or(QString()), u"4740"_s);
        number->setText(u"64"_s);
        QVERIFY(!editor.octal());
        editor.setPermissions(std::nullopt);
        QVERIFY(!editor.octal());
    }
};

MOORIX_TEST(PartsTest)
#include "PartsTest.moc"
