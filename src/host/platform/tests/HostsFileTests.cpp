// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/hosts-file/HostsFile.h"
#include "host/platform/HostsFileServiceImpl.h"

#include "AwaitTask.h"
#include "GrowthCheck.h"
#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace Veyra::Zentrix::Client {
namespace {

using HostsFile::Mode;
using LumoraTest::Await;
using LumoraTest::WaitUntil;

// Checks how a hosts file is rewritten, first as plain text and then on disk. HostsFile::Handle
// takes a whole file and returns the new one: managed entries stand between a start and an end
// marker, and a person's lines for the same names wait, numbered, in a backup section until a
// removal puts them back. Handle can also be given the entries and backups an earlier pass wrote,
// to recognise its own lines when a marker is gone. The service tests run HostsFileServiceImpl on
// a file in a temporary folder, where an update also starts a watcher that restores the block
// after outside changes.
struct Golden {
    const char* name;
    std::string before;
    Mode mode;
    HostsFile::Entries entries;
    std::string after;
};

// Compares the complete text, blank lines included, because a stray or missing blank line would
// add up over repeated updates and shift the line numbers that the backups depend on.
TEST(HostsFileTest, GoldenBeforeAndAfter)
{
    const std::string seven = "# 1\n# 2\n# 3\n# 4\n# 5\n# 6\n1.2.3.4 example.com\n# 8\n";
    const std::string sevenManaged = "# 1\n# 2\n# 3\n# 4\n# 5\n# 6\n# 8\n"
                                     "\n# Lumora Start\n127.0.0.1 example.com\n# Lumora End\n"
                                     "\n# Lumora Backup Start\n#7 1.2.3.4 example.com\n# Lumora Backup End\n";
    const Golden cases[] = {
        {"no markers yet",
         "127.0.0.1 localhost\r\n::1 localhost\n",
         Mode::Update,
         {{"example.com", "127.0.0.1"}},
         "127.0.0.1 localhost\n::1 localhost\n\n# Lumora Start\n127.0.0.1 example.com\n# Lumora End\n"},
        {"a user line for the same host is backed up",
         seven,
         Mode::Update,
         {{"example.com", "127.0.0.1"}},
         sevenManaged},
        {"and restored in its place when the block goes", sevenManaged, Mode::Remove, {}, seven},
        {"a byte-order mark is dropped",
         "\xEF\xBB\xBF"
         "10.0.0.1 a.example\n",
         Mode::Update,
         {{"b.example", "10.0.0.2"}},
         "10.0.0.1 a.example\n\n# Lumora Start\n10.0.0.2 b.example\n# Lumora End\n"},
        {"so is one at a later line's start, and in a saved line",
         "1.2.3.4 a.example\n\xEF\xBB\xBF"
         "5.6.7.8 b.example\n\n# Lumora Backup Start\n#4 \xEF\xBB\xBF"
         "9.9.9.9 c.example\n# Lumora Backup End\n",
         Mode::Update,
         {{"a.example", "10.0.0.2"}},
         "5.6.7.8 b.example\n9.9.9.9 c.example\n\n# Lumora Start\n10.0.0.2 a.example\n# Lumora End\n"
         "\n# Lumora Backup Start\n#1 1.2.3.4 a.example\n# Lumora Backup End\n"},
        {"a line whose first word begins with a mark is kept as it is, also inside the block",
         "\n# Lumora Start\n \xEF\xBB\xBF"
         "1.1.1.1 a.com\n# Lumora End\n",
         Mode::Update,
         {{"b.com", "2.2.2.2"}},
         " \xEF\xBB\xBF"
         "1.1.1.1 a.com\n\n# Lumora Start\n2.2.2.2 b.com\n# Lumora End\n"},
        {"a later update keeps the block's other entries",
         "\n# Lumora Start\n1.1.1.1 a.example\n# Lumora End\n",
         Mode::Update,
         {{"b.example", "2.2.2.2"}},
         "\n# Lumora Start\n1.1.1.1 a.example\n2.2.2.2 b.example\n# Lumora End\n"},
        {"markers in other cases, spacing and tabs",
         "x\n\n#  LUMORA\tstart\n1.1.1.1\ta.example\n#\tLumora End\n",
         Mode::Update,
         {{"a.example", "9.9.9.9"}},
         "x\n\n# Lumora Start\n9.9.9.9 a.example\n# Lumora End\n"},
        {"a person's tab-separated line for a managed name is moved aside, tab kept",
         "127.0.0.1\tlocalhost\n1.2.3.4\tsteam.example\t# mine\n",
         Mode::Update,
         {{"steam.example", "127.0.0.1"}},
         "127.0.0.1\tlocalhost\n\n# Lumora Start\n127.0.0.1 steam.example\n# Lumora End\n"
         "\n# Lumora Backup Start\n#2 1.2.3.4\tsteam.example\t# mine\n# Lumora Backup End\n"},
        {"and comes back as it was",
         "127.0.0.1\tlocalhost\n\n# Lumora Start\n127.0.0.1 steam.example\n# Lumora End\n"
         "\n# Lumora Backup Start\n#2 1.2.3.4\tsteam.example\t# mine\n# Lumora Backup End\n",
         Mode::Remove,
         {},
         "127.0.0.1\tlocalhost\n1.2.3.4\tsteam.example\t# mine\n"},
        {"legacy tagged lines go, several names on a line stay",
         "127.0.0.1 old.example #Lumora\n1.2.3.4 a.com b.com\n",
         Mode::Update,
         {{"a.com", "127.0.0.1"}},
         "1.2.3.4 a.com b.com\n\n# Lumora Start\n127.0.0.1 a.com\n# Lumora End\n"},
        {"an end marker without a start is dropped",
         "# Lumora End\nx\n",
         Mode::Update,
         {{"a.com", "1.1.1.1"}},
         "x\n\n# Lumora Start\n1.1.1.1 a.com\n# Lumora End\n"},
        {"removing one domain leaves the others and moves the user's line aside",
         "1.2.3.4 a.com\n\n# Lumora Start\n1.1.1.1 a.com\n2.2.2.2 b.com\n# Lumora End\n",
         Mode::Remove,
         {{"a.com", "8.8.8.8"}},
         "\n# Lumora Start\n2.2.2.2 b.com\n# Lumora End\n\n# Lumora Backup Start\n#1 1.2.3.4 a.com\n# Lumora Backup "
         "End\n"},
        {"a saved line that is no mapping (a marker above all) is never restored",
         "x\n\n# Lumora Backup Start\n#1 # Lumora Start\n#2  1.1.1.1   a.com\n# Lumora Backup End\n",
         Mode::Remove,
         {},
         "x\n 1.1.1.1   a.com\n"},
        {"backups beyond the end, at 0 or negative are appended",
         "x\n\n# Lumora Backup Start\n#99 1.1.1.1 a.com\n#0 2.2.2.2 b.com\n#-3 3.3.3.3 c.com\n# Lumora Backup End\n",
         Mode::Remove,
         {},
         "x\n1.1.1.1 a.com\n2.2.2.2 b.com\n3.3.3.3 c.com\n"},
    };
    // The last row pins down odd backup numbers: the file has one line, so #99 lies past its end
    // and #0 and #-3 name no line. These lines are not dropped but appended in the order in which
    // they were saved.
    for (const Golden& c : cases) {
        const HostsFile::PassResult result = HostsFile::Handle(c.before, c.mode, c.entries);
        ASSERT_TRUE(result.Ok) << c.name << ": " << result.Message;
        EXPECT_EQ(result.Text, c.after) << c.name;
        // An update has to be a fixed point, since the service applies it again to a file that may
        // already hold the block. A removal is left out of this check.
        if (c.mode == Mode::Update) {
            const HostsFile::PassResult again = HostsFile::Handle(result.Text, c.mode, c.entries);
            EXPECT_EQ(again.Text, result.Text) << c.name << ": a second update changes nothing";
        }
    }
}

// Without an end marker there is no telling where the block stops, so the lines after the start
// marker are claimed one by one: a line is ours if it has the exact written form and the record
// names it. The first line that fails this ends the section, and the rest belongs to the person.
TEST(HostsFileTest, ASectionWhoseEndNeverComesTakesOnlyLinesOfOurForm)
{
    struct Case {
        const char* name;
        std::string before;
        Mode mode;
        HostsFile::Entries entries;
        // The entries an earlier pass wrote, used to claim lines in a section that lacks its end.
        // Where this is empty, no line after a lone start marker is claimed.
        HostsFile::Entries known;
        std::string after;
    };
    const Case cases[] = {
        {"the watcher meets the person's line where our lines and end marker were",
         "127.0.0.1 localhost\n\n# Lumora Start\n10.0.0.5 nas.local\n",
         Mode::Update,
         {{"steam.example", "1.1.1.1"}},
         {},
         "127.0.0.1 localhost\n10.0.0.5 nas.local\n\n# Lumora Start\n1.1.1.1 steam.example\n# Lumora End\n"},
        {"our entries stay ours, the person's line after them stays theirs",
         "x\n\n# Lumora Start\n1.1.1.1 steam.example\n2.2.2.2 store.example\n10.0.0.5 nas.local\n# mine\n",
         Mode::Update,
         {{"steam.example", "3.3.3.3"}},
         {{"steam.example", "1.1.1.1"}, {"store.example", "2.2.2.2"}},
         "x\n10.0.0.5 nas.local\n# mine\n\n# Lumora Start\n3.3.3.3 steam.example\n2.2.2.2 store.example\n"
         "# Lumora End\n"},
        {"a line not of our form ends it",
         "\n# Lumora Start\n1.1.1.1 steam.example\n10.0.0.5\tnas.local\n9.9.9.9 a.example # note\n",
         Mode::Remove,
         {},
         {{"steam.example", "1.1.1.1"}},
         "10.0.0.5\tnas.local\n9.9.9.9 a.example # note\n"},
        {"a lone backup start keeps every line after its backups",
         "127.0.0.1 localhost\n\n# Lumora Backup Start\n#3 1.2.3.4 steam.example\n::1 localhost ip6-localhost\n"
         "ff02::1 ip6-allnodes\n",
         Mode::Remove,
         {},
         {{"steam.example", "127.0.0.1"}},
         "127.0.0.1 localhost\n::1 localhost ip6-localhost\n1.2.3.4 steam.example\nff02::1 ip6-allnodes\n"},
        {"a lone backup start right before the person's lines",
         "# Lumora Backup Start\n::1 localhost\n# a comment\n",
         Mode::Update,
         {{"steam.example", "1.1.1.1"}},
         {},
         "::1 localhost\n# a comment\n\n# Lumora Start\n1.1.1.1 steam.example\n# Lumora End\n"},
        {"a backup of another name than ours is the person's",
         "# Lumora Backup Start\n#1 1.2.3.4 other.example\n",
         Mode::Update,
         {{"steam.example", "1.1.1.1"}},
         {},
         "#1 1.2.3.4 other.example\n\n# Lumora Start\n1.1.1.1 steam.example\n# Lumora End\n"},
        {"a block that lost its end before the backup section",
         "x\n\n# Lumora Start\n1.1.1.1 steam.example\n\n# Lumora Backup Start\n#1 5.5.5.5 steam.example\n"
         "# Lumora Backup End\n",
         Mode::Remove,
         {},
         {{"steam.example", "1.1.1.1"}},
         "5.5.5.5 steam.example\nx\n"},
    };
    for (const Case& c : cases) {
        const HostsFile::PassResult result = HostsFile::Handle(c.before, c.mode, c.entries, c.known);
        ASSERT_TRUE(result.Ok) << c.name << ": " << result.Message;
        EXPECT_EQ(result.Text, c.after) << c.name;
        if (c.mode == Mode::Update) {
            const HostsFile::PassResult again = HostsFile::Handle(result.Text, c.mode, c.entries, c.known);
            EXPECT_EQ(again.Text, result.Text) << c.name << ": a second update changes nothing";
            // Routing stops: the block goes, the person's last line stays.
            const HostsFile::PassResult stopped = HostsFile::Handle(result.Text, Mode::Remove, {}, c.entries);
            // Cuts out the last line with its newline. The search starts before the final newline:
            // in "a\nbc\n", of size 5, it begins at index 3, finds the newline at 1, and the rest
            // from 2 is "bc\n". With no earlier newline, npos + 1 wraps to 0 and the whole text is
            // taken.
            const std::string last = c.before.substr(c.before.rfind('\n', c.before.size() - 2) + 1);
            EXPECT_NE(stopped.Text.find(last), std::string::npos) << c.name;
        }
    }
}

// A marker of ours deleted by hand (or a file saved from an editor's older copy): the lines we
// wrote, block entries and backups, are found by what they are, and the person's stay.
TEST(HostsFileTest, ADeletedMarkerLeavesNoLineOfOursAndLosesNoneOfThePersons)
{
    struct Case {
        const char* name;
        std::string before;
        Mode mode;
        HostsFile::Entries entries;
        std::string after;
    };
    // The person's "1.2.3.4 store.example" stood at line 2 before routing began.
    const std::string routed = "127.0.0.1 localhost\n\n# Lumora Start\n127.0.0.1 store.example\n# Lumora End\n"
                               "\n# Lumora Backup Start\n#2 1.2.3.4 store.example\n# Lumora Backup End\n";
    // The file as it was before routing, and so the goal of the removals below that start from a
    // damaged copy of the routed text.
    const std::string stopped = "127.0.0.1 localhost\n1.2.3.4 store.example\n";
    // Returns a copy of the routed text with one line cut out, newline included. The newline is
    // part of the search so that nothing but a complete line end matches. If the line is not
    // there, erase throws on the npos position, so a mistyped marker cannot pass unnoticed.
    const auto without = [&routed](const std::string& line) {
        std::string text = routed;
        text.erase(text.find(line + "\n"), line.size() + 1);
        return text;
    };
    // Passed as the record for each row, also where the row itself has no entries to write.
    const HostsFile::Entries ours{{"store.example", "127.0.0.1"}};
    const Case cases[] = {
        {"start marker gone, routing stops", without("# Lumora Start"), Mode::Remove, {}, stopped},
        {"start marker gone, the watcher puts the block back", without("# Lumora Start"), Mode::Update, ours, routed},
        {"end marker gone, the next start's repair",
         without("# Lumora End") + "10.0.0.5 nas.local\n",
         Mode::Remove,
         {},
         stopped + "10.0.0.5 nas.local\n"},
        {"end marker gone, the person's line right under ours",
         "127.0.0.1 localhost\n\n# Lumora Start\n127.0.0.1 store.example\n10.0.0.5 nas.local\n",
         Mode::Remove,
         {},
         "127.0.0.1 localhost\n10.0.0.5 nas.local\n"},
        {"backup start gone, routing stops", without("# Lumora Backup Start"), Mode::Remove, {}, stopped},
        {"backup start gone, the watcher puts the section back", without("# Lumora Backup Start"), Mode::Update, ours,
         routed},
        {"backup end gone, routing stops", without("# Lumora Backup End"), Mode::Remove, {}, stopped},
        {"both block markers gone",
         without("# Lumora Start").erase(without("# Lumora Start").find("# Lumora End\n"), 13),
         Mode::Remove,
         {},
         stopped},
        {"with both sections whole, the person's line of our form outside them is theirs",
         "127.0.0.1 store.example\n\n# Lumora Start\n127.0.0.1 store.example\n# Lumora End\n",
         Mode::Remove,
         {},
         "127.0.0.1 store.example\n"},
        {"a line of our form for another name is the person's",
         "127.0.0.1 localhost\n127.0.0.1 nas.local\n127.0.0.1 store.example\n# Lumora End\n",
         Mode::Remove,
         {},
         "127.0.0.1 localhost\n127.0.0.1 nas.local\n"},
        {"a line for our name with another address is the person's",
         "127.0.0.1 localhost\n5.5.5.5 store.example\n# Lumora End\n",
         Mode::Remove,
         {},
         "127.0.0.1 localhost\n5.5.5.5 store.example\n"},
    };
    for (const Case& c : cases) {
        const HostsFile::PassResult result = HostsFile::Handle(c.before, c.mode, c.entries, ours);
        ASSERT_TRUE(result.Ok) << c.name << ": " << result.Message;
        EXPECT_EQ(result.Text, c.after) << c.name;
        // A single remaining marker has to be enough here, whichever of them was deleted.
        EXPECT_TRUE(HostsFile::ContainsBlock(c.before)) << c.name << ": the repair must find the damaged file";
    }
    // What this program never wrote is left alone: without the entries it wrote, a line of our
    // form above a lone end marker is the person's.
    EXPECT_EQ(HostsFile::Handle(without("# Lumora Start"), Mode::Remove, {}).Text,
              "127.0.0.1 localhost\n1.2.3.4 store.example\n\n127.0.0.1 store.example\n");
    // With no marker of ours left, the record still names our line; a backup line that no record
    // names, with no backup section, is the person's.
    EXPECT_EQ(HostsFile::Handle("127.0.0.1 localhost\n127.0.0.1 store.example\n", Mode::Remove, {}, ours).Text,
              "127.0.0.1 localhost\n");
    const std::string comment = "#2 1.2.3.4 store.example\n";
    // The record passed here names entries and no backups. The line reads just like a saved one,
    // but without a backup section or a backup record nothing claims it, so it stays a comment
    // above the new block.
    const HostsFile::PassResult commented = HostsFile::Handle(comment, Mode::Update, ours, ours);
    EXPECT_EQ(commented.Text, comment + "\n# Lumora Start\n127.0.0.1 store.example\n# Lumora End\n");
    EXPECT_EQ(HostsFile::Handle(commented.Text, Mode::Update, ours, ours).Text, commented.Text);
    // Before routing began, a line of the person's that reads as ours is kept aside and put back.
    const std::string theirs = "127.0.0.1 localhost\n127.0.0.1 store.example\n";
    // The first pass is given no record on purpose. The person's line equals the one about to be
    // written, and with a record naming it, it would be taken for ours and lost, as the check on
    // the file without markers shows. Without one it goes to the backup section and returns on
    // removal.
    const HostsFile::PassResult started = HostsFile::Handle(theirs, Mode::Update, ours);
    EXPECT_EQ(HostsFile::Handle(started.Text, Mode::Remove, {}, ours).Text, theirs);
}

// Only what a record names is ours: with no record, a lone marker of ours goes and every line
// after it stays, named in the result so that the person can be told.
TEST(HostsFileTest, WithoutARecordALoneMarkerGoesAndEveryLineStays)
{
    struct Case {
        const char* name;
        std::string before;
        Mode mode;
        HostsFile::Entries entries;
        HostsFile::Entries known;
        std::string after;
        // Lines after a lone start marker that were kept because no record names them. The list is
        // filled where the record claims nothing there; in the row where it claims a.example, it
        // stays empty although the person's lines follow.
        std::vector<std::string> unclaimed;
    };
    const std::string persons = "10.0.0.9 mine.home\n192.168.1.20 printer.lan\n";
    const std::string lone = "127.0.0.1 localhost\n\n# Lumora Start\n" + persons;
    const Case cases[] = {
        {"the repair with no record of an earlier run",
         lone,
         Mode::Remove,
         {},
         {},
         "127.0.0.1 localhost\n" + persons,
         {"10.0.0.9 mine.home", "192.168.1.20 printer.lan"}},
        {"a record of other entries",
         lone,
         Mode::Remove,
         {},
         {{"mine.home", "127.0.0.1"}},
         "127.0.0.1 localhost\n" + persons,
         {"10.0.0.9 mine.home", "192.168.1.20 printer.lan"}},
        {"an update beside them",
         lone,
         Mode::Update,
         {{"a.example", "127.0.0.1"}},
         {},
         "127.0.0.1 localhost\n" + persons + "\n# Lumora Start\n127.0.0.1 a.example\n# Lumora End\n",
         {"10.0.0.9 mine.home", "192.168.1.20 printer.lan"}},
        {"the recorded line goes, the person's after it stays",
         "127.0.0.1 localhost\n\n# Lumora Start\n127.0.0.1 a.example\n" + persons,
         Mode::Remove,
         {},
         {{"a.example", "127.0.0.1"}},
         "127.0.0.1 localhost\n" + persons,
         {}},
        {"a lone backup start over a commented line of the person's",
         "127.0.0.1 localhost\n# Lumora Backup Start\n#3 1.2.3.4 old.example\n",
         Mode::Remove,
         {},
         {},
         "127.0.0.1 localhost\n#3 1.2.3.4 old.example\n",
         {"#3 1.2.3.4 old.example"}},
        {"a lone end marker under a line that no record names",
         "127.0.0.1 localhost\n127.0.0.1 a.example\n# Lumora End\n",
         Mode::Remove,
         {},
         {},
         "127.0.0.1 localhost\n127.0.0.1 a.example\n",
         {}},
    };
    for (const Case& c : cases) {
        const HostsFile::PassResult result = HostsFile::Handle(c.before, c.mode, c.entries, c.known);
        ASSERT_TRUE(result.Ok) << c.name << ": " << result.Message;
        EXPECT_EQ(result.Text, c.after) << c.name;
        EXPECT_EQ(result.Unclaimed, c.unclaimed) << c.name;
        // The first pass has taken out the lone marker, and without it the same lines are ordinary
        // ones. If they were listed again, the person would be told about them on each pass.
        const HostsFile::PassResult again = HostsFile::Handle(result.Text, Mode::Remove, {}, c.known);
        EXPECT_TRUE(again.Unclaimed.empty()) << c.name << ": said once, the marker being gone";
    }
}

// Routing on and off over the person's lines for routed names (several for one name, IPv4 and
// IPv6, one after the other): every line comes back where and as it was, also after damage that
// the record of what was written mends.
TEST(HostsFileTest, EveryLineOfARoutedNameComesBackWhereAndAsItWas)
{
    // Deletes the four marker lines and leaves what stood between them, so entries and backups lie
    // among the person's lines without a frame. All four must be present, or erase throws; this
    // holds because the texts used with it have a line for a routed name and so get a backup
    // section.
    const auto withoutMarkers = [](std::string text) {
        for (const std::string_view marker :
             {HostsFile::BlockStart, HostsFile::BlockEnd, HostsFile::BackupStart, HostsFile::BackupEnd}) {
            text.erase(text.find(std::string(marker) + "\n"), marker.size() + 1);
        }
        return text;
    };
    const auto withoutEnd = [](std::string text) { return text.erase(text.find("# Lumora End\n"), 13); };
    std::string twelve;
    HostsFile::Entries twelveNames;
    for (int i = 0; i < 12; ++i) {
        twelve += "10.0.0." + std::to_string(i) + " n" + std::to_string(i) + ".test\n";
        if (i % 5 == 4) {
            twelve += "# a comment\n";
        }
        twelveNames.emplace_back("n" + std::to_string(i) + ".test", "127.0.0.1");
    }
    struct Case {
        const char* name;
        std::string before;
        HostsFile::Entries entries;
        // Empty where the routed text is left whole; the loop tests for that before calling it.
        std::function<std::string(std::string)> damage; // what the person does while routing runs
    };
    const HostsFile::Entries origin{{"origin.world.test", "127.0.0.1"}};
    // One block entry can displace several lines: in the first two cases origin.world.test has two
    // or three addresses, IPv6 among them, and each line needs a backup with its own place. The
    // second case also has a mapping as the last line, so putting it back means appending after
    // the lines that stayed.
    const Case cases[] = {
        {"IPv4 and IPv6 of one name",
         "127.0.0.1 localhost\n203.0.113.7 origin.world.test\n2001:db8::7 origin.world.test\n",
         origin,
         {}},
        {"two addresses of one name apart, and at the end",
         "203.0.113.7 origin.world.test\n# between\n198.51.100.1 origin.world.test # mine\n::1 localhost\n"
         "203.0.113.8 origin.world.test\n",
         origin,
         {}},
        {"twelve names one after the other", twelve, twelveNames, {}},
        {"every marker deleted", "127.0.0.1 localhost\n\n10.9.8.7 origin.world.test\n# x\n", origin, withoutMarkers},
        {"every marker deleted over lines of two names",
         "203.0.113.7 origin.world.test\n10.0.0.1 n1.test\n2001:db8::7 origin.world.test\n",
         {{"origin.world.test", "127.0.0.1"}, {"n1.test", "::1"}},
         withoutMarkers},
        {"the end marker deleted", "127.0.0.1 localhost\n10.9.8.7 origin.world.test\n", origin, withoutEnd},
    };
    for (const Case& c : cases) {
        // Routing starts without a record, so the person's lines are saved and not claimed as
        // ours.
        const HostsFile::PassResult on = HostsFile::Handle(c.before, Mode::Update, c.entries);
        ASSERT_TRUE(on.Ok) << c.name;
        std::string routed = on.Text;
        // The pass returns the saved lines together with the text. This list is the record that
        // later passes use when the backup section has lost its markers.
        std::vector<std::string> backups = on.Backups;
        EXPECT_EQ(HostsFile::BackupLines(routed), backups) << c.name << ": the record read back from the file";
        if (c.damage) {
            // The watcher mends it with what the helper wrote, and so does a stop.
            const std::string damaged = c.damage(routed);
            // Guards the checks that follow: if the damage changed nothing, they would pass
            // without testing a repair.
            ASSERT_NE(damaged, routed) << c.name;
            const HostsFile::PassResult mended =
                HostsFile::Handle(damaged, Mode::Update, c.entries, c.entries, on.Backups);
            EXPECT_EQ(mended.Text, routed) << c.name;
            const HostsFile::PassResult stopped = HostsFile::Handle(damaged, Mode::Remove, {}, c.entries, on.Backups);
            EXPECT_EQ(stopped.Text, c.before) << c.name << ": stopped over the damage";
        }
        const HostsFile::PassResult again = HostsFile::Handle(routed, Mode::Update, c.entries, c.entries, backups);
        EXPECT_EQ(again.Text, routed) << c.name << ": a second update changes nothing";
        // No record is passed: with all markers in place the file itself says which lines are ours
        // and where the saved ones belong.
        EXPECT_EQ(HostsFile::Handle(routed, Mode::Remove, {}).Text, c.before) << c.name;
        // One name released first, then the rest.
        const HostsFile::PassResult one = HostsFile::Handle(routed, Mode::Remove, {c.entries.front()}, c.entries);
        EXPECT_EQ(HostsFile::Handle(one.Text, Mode::Remove, {}, c.entries, one.Backups).Text, c.before) << c.name;
    }
    // An older copy wrote the same number for lines that stood one after the other, and one
    // backup of a name: they come back in their order.
    EXPECT_EQ(HostsFile::Handle("a\nb\n\n# Lumora Backup Start\n#2 1.1.1.1 x.test\n#2 2.2.2.2 y.test\n"
                                "#2 3.3.3.3 x.test\n# Lumora Backup End\n",
                                Mode::Remove, {})
                  .Text,
              "a\n1.1.1.1 x.test\n2.2.2.2 y.test\n3.3.3.3 x.test\nb\n");
}

// A pass over a file of many backed-up lines: the block's entries are erased and the backups put
// back in their places without a walk over the file or the entries for each of them.
TEST(HostsFileTest, APassGrowsInStepWithTheBackedUpLines)
{
    const auto make = [](std::size_t units) {
        std::string text;
        for (std::size_t i = 0; i < units; ++i) {
            text += "# comment " + std::to_string(i) + "\n";
        }
        text += "\n# Lumora Start\n";
        for (std::size_t i = 0; i < units; ++i) {
            text += "127.0.0.1 n" + std::to_string(i) + ".example\n";
        }
        text += "# Lumora End\n\n# Lumora Backup Start\n";
        for (std::size_t i = 0; i < units; ++i) {
            text += "#" + std::to_string(2 * i + 1) + " 1.2.3.4 n" + std::to_string(i) + ".example\n";
        }
        text += "# Lumora Backup End\n";
        HostsFile::Entries entries;
        // Every second name, so that the erased entries lie between others that stay and the block
        // cannot be dropped in one piece.
        for (std::size_t i = 0; i < units; i += 2) {
            entries.emplace_back("n" + std::to_string(i) + ".example", "127.0.0.1");
        }
        return std::make_pair(text, entries);
    };
    EXPECT_GROWS_IN_STEP("backed-up lines restored at the stop", 1'000, make,
                         [](const auto& input) { HostsFile::Handle(input.first, Mode::Remove, {}); });
    // The names are passed this time: an empty list would drop the whole block and skip the lookup
    // of single entries.
    EXPECT_GROWS_IN_STEP("block entries erased one by one", 1'000, make,
                         [](const auto& input) { HostsFile::Handle(input.first, Mode::Remove, input.second); });

    // Many lines of one name, and many routed names one after the other, through on and off.
    const auto persons = [](std::size_t units) {
        std::string text;
        HostsFile::Entries entries{{"one.example", "127.0.0.1"}};
        for (std::size_t i = 0; i < units; ++i) {
            text += "10.0." + std::to_string(i % 250) + ".1 one.example\n10.1.0.1 n" + std::to_string(i) +
                    ".example\n# " + std::to_string(i) + "\n";
            entries.emplace_back("n" + std::to_string(i) + ".example", "127.0.0.1");
        }
        return std::make_pair(text, entries);
    };
    EXPECT_GROWS_IN_STEP(
        "the person's lines of routed names through on and off", 1'000, persons, [](const auto& input) {
            // The removal gets the entries and backups of this pass, so the matching of lines
            // against both records is part of what is measured.
            const HostsFile::PassResult on = HostsFile::Handle(input.first, Mode::Update, input.second);
            HostsFile::Handle(on.Text, Mode::Remove, {}, input.second, on.Backups);
        });
}

// Handle reports a failure in its result and does not guess which of two start markers is the
// right one. What to do about such a file is left to the caller; the service saves a copy and
// begins again from the default content.
TEST(HostsFileTest, DuplicateMarkersAndEmptyUpdatesFail)
{
    const auto twice = HostsFile::Handle("# Lumora Start\n# Lumora Start\n", Mode::Update, {{"a.com", "1.1.1.1"}});
    EXPECT_FALSE(twice.Ok);
    EXPECT_EQ(twice.Code, 5);
    EXPECT_NE(twice.Message.find("[# Lumora Start]"), std::string::npos);
    // Update has no meaning for an empty list, whereas Remove takes it as a request to drop the
    // whole block.
    EXPECT_FALSE(HostsFile::Handle("x\n", Mode::Update, {}).Ok);
}

TEST(HostsFileTest, ListingAndEntryChecks)
{
    const auto list = HostsFile::ListMappings("1.1.1.1 a.com\n2.2.2.2 b.com\n3.3.3.3 a.com\n"
                                              "127.0.0.1 t.com #Lumora\n4.4.4.4 x.com y.com\n# 5.5.5.5 c.com\n");
    const std::vector<std::pair<std::string, std::string>> expected{{"3.3.3.3", "a.com"}, {"2.2.2.2", "b.com"}};
    EXPECT_EQ(list, expected);
    // One marker is enough, but it has to begin the line: with a space in front it does not count.
    EXPECT_TRUE(HostsFile::ContainsBlock("# Lumora End\n"));
    EXPECT_FALSE(HostsFile::ContainsBlock(" # Lumora End\n"));

    for (const char* good : {"127.0.0.1", "::1", "fe80::1"}) {
        EXPECT_TRUE(HostsFile::IsValidAddress(good)) << good;
    }
    // The trailing newline matters as much as the plainly wrong forms, since the text is written
    // into a line of the file as it stands.
    for (const char* bad : {"", "1.2.3", "1.2.3.4 x", "localhost", "1.2.3.4\n"}) {
        EXPECT_FALSE(HostsFile::IsValidAddress(bad)) << bad;
    }
    // A blank would add a second name to the line, a line break a whole mapping of its own, and
    // "#" would turn the rest into a comment.
    for (const char* bad : {"", "a b", "a.com\r\n1.2.3.4 b.com", "a#b", "a\tb", ".a", "-a", "a/b"}) {
        EXPECT_FALSE(HostsFile::IsValidDomain(bad)) << bad;
    }
    EXPECT_TRUE(HostsFile::IsValidDomain("steamcommunity.com"));

    // Tabs and other blanks separate as spaces do; the default content names localhost and this
    // machine's name.
    const auto tabbed = HostsFile::ListMappings("1.2.3.4\ta.com\n5.6.7.8 \t b.com\t#note\n");
    const std::vector<std::pair<std::string, std::string>> tabbedExpected{{"1.2.3.4", "a.com"}, {"5.6.7.8", "b.com"}};
    EXPECT_EQ(tabbed, tabbedExpected);
    const auto defaults = HostsFile::ListMappings(HostsFileServiceImpl::DefaultHostsContent().toStdString());
    // The zeroed buffer and the size less one leave a terminating zero even if gethostname cuts a
    // long name off without writing one.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof(name) - 1), 0);
    const auto names = [&defaults](const std::string& domain) {
        return std::any_of(defaults.begin(), defaults.end(), [&](const auto& item) { return item.second == domain; });
    };
    EXPECT_TRUE(names("localhost"));
    // A machine name that is no valid domain is not looked for in the default content.
    if (HostsFile::IsValidDomain(name)) {
        EXPECT_TRUE(names(name)) << name;
    }
}

// The resolver takes the first line that names a host: a line above the block that names one of
// ours, among other names or in another letter case, keeps our entry from taking effect.
TEST(HostsFileTest, LinesAboveTheBlockThatNameADomainShadowIt)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t line; // 0: no shadow
    };
    const std::string block = "\n# Lumora Start\n5.6.7.8 shop.example\n# Lumora End\n";
    // The rows mark the limits of a match: the line must start with an address, names are compared
    // as whole words without regard to case, and text after "#" does not count. Lines after the
    // block are no shadow either, because the block's entry is met first.
    const Case cases[] = {
        {"several names", "127.0.0.1 localhost\n9.9.9.9 shop.example www.shop.example\n" + block, 2},
        {"an alias after the canonical name", "9.9.9.9 www.shop.example\tshop.example\n" + block, 1},
        {"another letter case", "1.2.3.4 SHOP.Example\n" + block, 1},
        {"an IPv6 line", "::1 localhost shop.example\n" + block, 1},
        {"the first of two", "1.1.1.1 a shop.example\n2.2.2.2 b shop.example\n" + block, 1},
        {"only in a comment", "9.9.9.9 www.shop.example # shop.example\n" + block, 0},
        {"a commented-out line", "# 9.9.9.9 shop.example www.shop.example\n" + block, 0},
        {"no address first", "shop.example 9.9.9.9 x\n" + block, 0},
        {"a longer name", "9.9.9.9 shop.example.net www.shop.example\n" + block, 0},
        {"after the block and in the backup section",
         block + "9.9.9.9 shop.example x\n\n# Lumora Backup Start\n#1 1.2.3.4 shop.example\n# Lumora Backup End\n", 0},
    };
    for (const Case& c : cases) {
        // No row names other.example, so a single result also shows that a domain without a shadow
        // adds nothing to the list.
        const auto shadows = HostsFile::FindShadows(c.text, {"other.example", "shop.example"});
        if (c.line == 0) {
            EXPECT_TRUE(shadows.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(shadows.size(), 1u) << c.name;
        EXPECT_EQ(shadows[0].Domain, "shop.example") << c.name;
        EXPECT_EQ(shadows[0].LineNumber, c.line) << c.name;
    }
    // Each domain once, in the order asked, with the line as it stands.
    const auto both = HostsFile::FindShadows("9.9.9.9 b.example a.example\n", {"a.example", "b.example"});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Domain, "a.example");
    EXPECT_EQ(both[1].Domain, "b.example");
    EXPECT_EQ(both[0].Line, "9.9.9.9 b.example a.example");
}

// Gives each test a temporary folder of its own, so the real hosts file is not touched and the
// watcher sees just this test's changes. The file does not exist until a test writes it.
class HostsFileServiceTest : public ::testing::Test
{
protected:
    QString Path() const { return dir_.path() + QStringLiteral("/hosts"); }
    // Truncates and writes the existing file, as an editor does that saves in place; the tests use
    // a rename where the file is to be replaced by a new one. The file closes at the end of the
    // function, so the bytes are on disk when it returns. A failed ASSERT leaves this helper, not
    // the calling test.
    void Write(const QByteArray& bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that is missing or cannot be opened reads as empty, so comparing with an empty result
    // would not prove that the file exists.
    QByteArray Read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Turns literals into the domain-to-address map that UpdateHosts takes. The domain comes first
    // here, the opposite of a line in the file, and a domain given twice keeps its last address.
    std::map<QString, QString> Map(std::initializer_list<std::pair<const char*, const char*>> items)
    {
        std::map<QString, QString> map;
        for (const auto& [domain, address] : items) {
            map[QString::fromLatin1(domain)] = QString::fromLatin1(address);
        }
        return map;
    }

    QTemporaryDir dir_;
};

// HostsFile::Handle fails on this text, so the service falls back: it copies the broken file
// aside, takes the default content and adds the block to that. The line for mine.example is then
// found in the copy alone, which is why the copy has to match byte for byte.
TEST_F(HostsFileServiceTest, DuplicateMarkersAreKeptInTheBackupCopyAndTheFileStartsAfresh)
{
    const QByteArray broken = "1.2.3.4 mine.example\n# Lumora Start\n# Lumora Start\n";
    Write(broken);
    HostsFileServiceImpl service(Path());
    const OperationResult result = Await(service.UpdateHosts(Map({{"a.com", "127.0.0.1"}})));
    EXPECT_EQ(result.ResultType, OperationResultType::Success) << result.Message.toStdString();
    EXPECT_EQ(Read(Path() + QStringLiteral(".lmr.bak")), broken);
    EXPECT_EQ(Read(Path()), HostsFileServiceImpl::DefaultHostsContent().toUtf8() +
                                "\n# Lumora Start\n127.0.0.1 a.com\n# Lumora End\n");
    // A byte-order mark at the start would become part of the first word of the first line.
    EXPECT_FALSE(Read(Path()).startsWith("\xEF\xBB\xBF"));
}

TEST_F(HostsFileServiceTest, AResetKeepsTheFileAsItWasBesideIt)
{
    const QByteArray mine = "127.0.0.1 localhost\n10.1.2.3 nas.home # mine\n";
    Write(mine);
    HostsFileServiceImpl service(Path());
    EXPECT_EQ(service.BackupPath(), Path() + QStringLiteral(".lmr.bak"));
    // The copy must hold what the file contained before the reset, so it has to be made before the
    // default content is written.
    ASSERT_TRUE(Await(service.ResetFile()));
    EXPECT_EQ(Read(Path()), HostsFileServiceImpl::DefaultHostsContent().toUtf8());
    EXPECT_EQ(Read(service.BackupPath()), mine);

    // No copy, no reset: where the copy cannot be written the file stays as it is.
    Write(mine);
    ASSERT_TRUE(QFile::remove(service.BackupPath()));
    // A folder with something in it now occupies the name of the copy. It can be neither opened
    // for writing nor replaced by a rename, and this holds for root too, whom plain file
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(service.BackupPath() + QStringLiteral("/taken")));
    EXPECT_FALSE(Await(service.ResetFile()));
    EXPECT_EQ(Read(Path()), mine);
}

TEST_F(HostsFileServiceTest, TheMainProcessAsksBeforeAResetAndSaysWhatWasDone)
{
    const QByteArray mine = "10.1.2.3 nas.home\n";
    Write(mine);
    // This instance has no way to an elevated side and writes the file itself. The one called main
    // below is given a coroutine that returns it, and passes the work on.
    auto elevated = std::make_shared<HostsFileServiceImpl>(Path());
    std::vector<QString> asked;
    // The detail that goes with the flag is the path of the copy after a success and the reason
    // after a failure.
    std::vector<std::pair<bool, QString>> told;
    bool answer = false;
    HostsFileServiceImpl::ResetDialogs dialogs;
    // The dialogs capture the test's variables by reference, so changing answer later changes what
    // the same dialog replies.
    dialogs.Confirm = [&](const QString& backup) {
        asked.push_back(backup);
        return answer;
    };
    dialogs.Report = [&](bool done, const QString& detail) { told.emplace_back(done, detail); };
    HostsFileServiceImpl main(
        Path(),
        [elevated]() -> QCoro::Task<HostsFileServiceImpl::Elevated> {
            co_return HostsFileServiceImpl::Elevated{elevated, QString()};
        },
        dialogs);

    // Cancelled: nothing happens, nothing is said.
    EXPECT_TRUE(Await(main.ResetFile()));
    EXPECT_EQ(asked, std::vector<QString>{Path() + QStringLiteral(".lmr.bak")});
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Read(Path()), mine);

    answer = true;
    EXPECT_TRUE(Await(main.ResetFile()));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].first);
    EXPECT_EQ(told[0].second, Path() + QStringLiteral(".lmr.bak"));
    EXPECT_EQ(Read(Path() + QStringLiteral(".lmr.bak")), mine);

    // Without the elevated side the failure is told too, with why there is none.
    HostsFileServiceImpl alone(
        Path(),
        []() -> QCoro::Task<HostsFileServiceImpl::Elevated> {
            co_return HostsFileServiceImpl::Elevated{nullptr, QStringLiteral("no pkexec here")};
        },
        dialogs);
    // Confirm still says yes here, so the failure comes from the null service, and its text has to
    // reach the report unchanged.
    EXPECT_FALSE(Await(alone.ResetFile()));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].first);
    EXPECT_EQ(told[1].second, QStringLiteral("no pkexec here"));
    // An update takes the same way to the elevated side, but the reason comes back in the result
    // and not through the dialogs.
    const OperationResult update = Await(alone.UpdateHosts(Map({{"a.com", "127.0.0.1"}})));
    EXPECT_EQ(update.ResultType, OperationResultType::Error);
    EXPECT_EQ(update.Message, QStringLiteral("no pkexec here"));
}

TEST_F(HostsFileServiceTest, FileOverTheCapIsRefusedAndUntouched)
{
    Write("x\n");
    // Extends the file to one byte over the limit without writing the data, which is the smallest
    // size that must be refused.
    ASSERT_EQ(::truncate(QFile::encodeName(Path()).constData(), HostsFileServiceImpl::MaxHostsFileBytes + 1), 0);
    HostsFileServiceImpl service(Path());
    const OperationResult result = Await(service.UpdateHosts(Map({{"a.com", "127.0.0.1"}})));
    EXPECT_EQ(result.ResultType, OperationResultType::Error);
    EXPECT_EQ(result.Message, QStringLiteral("The file size is too large"));
    EXPECT_EQ(service.ReadHostsAllLines().Message, QStringLiteral("The file size is too large"));
    // The file is too large to be looked at, and the answer then is that there is no block.
    EXPECT_FALSE(service.ContainsHostsByTag());
    // The size is unchanged, so the refused update neither cut the file nor replaced it with the
    // default content.
    EXPECT_EQ(QFile(Path()).size(), HostsFileServiceImpl::MaxHostsFileBytes + 1);
}

TEST_F(HostsFileServiceTest, InjectedEntriesAreRefusedAndNothingIsWritten)
{
    Write("127.0.0.1 localhost\n");
    HostsFileServiceImpl service(Path());
    // The first three rows spoil the domain and the last two the address. Each would otherwise
    // alter the meaning of the written line: the first would add a mapping for bank.com, the
    // fourth a second name after the address.
    const std::pair<const char*, const char*> bad[] = {
        {"a.com\n1.2.3.4 bank.com", "127.0.0.1"},
        {"a.com b.com", "127.0.0.1"},
        {"a.com#x", "127.0.0.1"},
        {"a.com", "127.0.0.1 b.com"},
        {"a.com", "not-an-ip"},
    };
    for (const auto& [domain, address] : bad) {
        // This overload takes the address first and the domain second, the reverse of the pairs in
        // the table.
        const OperationResult result =
            Await(service.UpdateHosts(QString::fromLatin1(address), QString::fromLatin1(domain)));
        EXPECT_EQ(result.ResultType, OperationResultType::ParamError) << domain << " / " << address;
    }
    EXPECT_EQ(Read(Path()), QByteArray("127.0.0.1 localhost\n"));
}

TEST_F(HostsFileServiceTest, MissingFileStartsFromTheDefaultContent)
{
    // No file has been written at this point, so the service has to supply the content as well as
    // the block.
    HostsFileServiceImpl service(Path());
    EXPECT_TRUE(Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com"))).IsSuccess());
    EXPECT_TRUE(Read(Path()).startsWith(HostsFileServiceImpl::DefaultHostsContent().toUtf8()));
    const OperationResultPairs listed = service.ReadHostsAllLines();
    EXPECT_TRUE(listed.IsSuccess());
    // The listing has the address first. The new entry is its last item because the block is
    // placed after the default content.
    EXPECT_EQ(listed.AppendData.back(), TextPair(QStringLiteral("127.0.0.1"), QStringLiteral("a.com")));
    EXPECT_TRUE(service.ContainsHostsByTag());
}

TEST_F(HostsFileServiceTest, OutsideRewriteIsReappliedAndARemovalSticks)
{
    Write("127.0.0.1 localhost\n");
    HostsFileServiceImpl service(Path());
    ASSERT_TRUE(Await(service.UpdateHosts(Map({{"a.com", "127.0.0.1"}, {"b.com", "127.0.0.1"}}))).IsSuccess());
    // The removal has to reach the entries the watcher puts back, too. If it changed just the
    // file, the next re-application would bring a.com back; the text expected below has b.com
    // alone.
    ASSERT_TRUE(Await(service.RemoveHosts(QStringLiteral("a.com"))).IsSuccess());

    // Another program puts its own file in place.
    QFile replacement(dir_.path() + QStringLiteral("/hosts.new"));
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write("10.0.0.1 router\n");
    replacement.close();
    // A rename puts a different file at the path. A watch tied to the old file would hear nothing
    // of later changes, so the service has to notice the exchange itself.
    ASSERT_EQ(::rename(QFile::encodeName(replacement.fileName()).constData(), QFile::encodeName(Path()).constData()),
              0);

    // The watcher works some time after the change, so its counter is awaited before the file is
    // read.
    ASSERT_TRUE(WaitUntil([&] { return service.WatcherReapplicationsForTesting() >= 1; }, 10000));
    EXPECT_EQ(Read(Path()), QByteArray("10.0.0.1 router\n\n# Lumora Start\n127.0.0.1 b.com\n# Lumora End\n"));

    // Removing the block ends the watch: a later outside rewrite stays as it is written.
    ASSERT_TRUE(Await(service.RemoveHostsByTag()).IsSuccess());
    EXPECT_EQ(Read(Path()), QByteArray("10.0.0.1 router\n"));
    EXPECT_FALSE(service.ContainsHostsByTag());
}

TEST_F(HostsFileServiceTest, ALineThePersonAddsWhereOurEndWasIsKeptWhenRoutingStops)
{
    Write("127.0.0.1 localhost\n");
    HostsFileServiceImpl service(Path());
    ASSERT_TRUE(Await(service.UpdateHosts(Map({{"a.com", "127.0.0.1"}}))).IsSuccess());

    // The person's editor saves what it read before our lines and end marker came, and a line.
    Write("127.0.0.1 localhost\n\n# Lumora Start\n10.0.0.5 nas.local\n");
    // The written text has a start marker and no end. The watcher knows that a.com was its only
    // entry, so it leaves nas.local to the person and places it above the rebuilt block.
    ASSERT_TRUE(WaitUntil([&] { return service.WatcherReapplicationsForTesting() >= 1; }, 10000));
    EXPECT_EQ(Read(Path()),
              QByteArray("127.0.0.1 localhost\n10.0.0.5 nas.local\n\n# Lumora Start\n127.0.0.1 a.com\n# Lumora End\n"));

    // The removal must not take nas.local along, although that line once stood directly below our
    // start marker.
    ASSERT_TRUE(Await(service.RemoveHostsByTag()).IsSuccess());
    EXPECT_EQ(Read(Path()), QByteArray("127.0.0.1 localhost\n10.0.0.5 nas.local\n"));
}

TEST_F(HostsFileServiceTest, OurLinesAreFoundWhereTheirMarkerIsGoneAndThePersonsComeBack)
{
    Write("127.0.0.1 localhost\n1.2.3.4 store.example\n");
    const QByteArray stopped("127.0.0.1 localhost\n1.2.3.4 store.example\n");
    {
        // While routing runs, the person deletes our start marker: the watcher puts the block back
        // without taking our own line for theirs, and the stop leaves none of ours.
        HostsFileServiceImpl service(Path());
        service.SetWatcherTimingForTesting(50, -1);
        ASSERT_TRUE(Await(service.UpdateHosts(Map({{"store.example", "127.0.0.1"}}))).IsSuccess());
        const QByteArray routed = Read(Path());
        // The change is made on a copy, as routed is needed unchanged to compare with the repaired
        // file.
        Write(QByteArray(routed).replace("# Lumora Start\n", ""));
        ASSERT_TRUE(WaitUntil([&] { return service.WatcherReapplicationsForTesting() >= 1; }, 10000));
        EXPECT_EQ(Read(Path()), routed);
        ASSERT_TRUE(Await(service.RemoveHostsByTag()).IsSuccess());
        EXPECT_EQ(Read(Path()), stopped);
    }
    {
        // A run killed while routing, then the end marker deleted and a line added: the next
        // start's service finds the block and, told what the earlier run wrote, takes out only that.
        HostsFileServiceImpl earlier(Path());
        // The service goes out of scope without removing the block, which leaves the file as a
        // killed run would. Its watcher ends with it, so the edit that follows is not undone.
        ASSERT_TRUE(Await(earlier.UpdateHosts(Map({{"store.example", "127.0.0.1"}}))).IsSuccess());
    }
    Write(Read(Path()).replace("# Lumora End\n", "") + "10.0.0.5 nas.local\n");
    HostsFileServiceImpl next(Path());
    EXPECT_TRUE(next.ContainsHostsByTag());
    // This instance wrote nothing itself and has no record of its own, so the entries are handed
    // in. The backups may stay empty, because that section still has both its markers and can be
    // read from the file.
    ASSERT_TRUE(Await(next.RemoveHostsByTag(Map({{"store.example", "127.0.0.1"}}), {})).IsSuccess());
    EXPECT_EQ(Read(Path()), stopped + "10.0.0.5 nas.local\n");
    EXPECT_FALSE(next.ContainsHostsByTag());
}

TEST_F(HostsFileServiceTest, AnEditorWritingInPlaceIsSeenWhereverTheWatcherActsBetweenItsSteps)
{
    // An editor that saves in place truncates the file, then writes: the watcher may act on the
    // empty file in between. Its next write goes where the editor's lands, and the person's
    // lines win. Also a save by rename and one right after the program's own write.
    const QByteArray persons("127.0.0.1 localhost\n1.2.3.4 store.example\n");
    Write(persons);
    HostsFileServiceImpl service(Path());
    service.SetWatcherTimingForTesting(50, -1);
    ASSERT_TRUE(Await(service.UpdateHosts(Map({{"store.example", "127.0.0.1"}}))).IsSuccess());
    const QByteArray routed = Read(Path());
    // Lacks the start of the backup section, so the saved line can be told from a comment just by
    // the record the service keeps.
    const QByteArray edited = QByteArray(routed).replace("# Lumora Backup Start\n", "");
    ASSERT_NE(edited, routed);
    const QByteArray native = QFile::encodeName(Path());

    // The counter runs on for the life of the service, so each wait compares with a value taken
    // shortly before.
    int seen = service.WatcherReapplicationsForTesting();
    // Opening truncates the file, and the descriptor is kept while the watcher acts on the empty
    // file. If the watcher replaced the file by a rename, this descriptor would still point to the
    // old one and the editor's text would vanish with it.
    const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitUntil([&] { return service.WatcherReapplicationsForTesting() > seen; }, 10000));
    seen = service.WatcherReapplicationsForTesting();
    // The descriptor is still at offset 0, so the editor's text lands over the start of what the
    // watcher has just written.
    ASSERT_EQ(::write(fd, edited.constData(), static_cast<size_t>(edited.size())), edited.size());
    ::close(fd);
    // Waits for the content and not for a count, since the watcher may act more than once before
    // the file settles.
    EXPECT_TRUE(WaitUntil([&] { return Read(Path()) == routed; }, 10000)) << Read(Path()).toStdString();

    // Right after the program's own write (a new name routed), in place, then by rename.
    ASSERT_TRUE(
        Await(service.UpdateHosts(Map({{"store.example", "127.0.0.1"}, {"a.example", "127.0.0.1"}}))).IsSuccess());
    const QByteArray both = Read(Path());
    // Comes directly after the program's own write, so a change that soon must not be taken for an
    // echo of that write and passed over.
    Write(QByteArray(both).replace("# Lumora Backup Start\n", ""));
    EXPECT_TRUE(WaitUntil([&] { return Read(Path()) == both; }, 10000)) << Read(Path()).toStdString();
    {
        QFile saved(Path() + QStringLiteral(".swp"));
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(QByteArray(both).replace("# Lumora Backup Start\n", ""));
        saved.close();
        ASSERT_EQ(::rename(QFile::encodeName(saved.fileName()).constData(), native.constData()), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return Read(Path()) == both; }, 10000)) << Read(Path()).toStdString();
    // An edit in place after the rename: the watcher has to follow the file that is now at the
    // path, not the one it began with.
    Write(QByteArray(both).replace("# Lumora Backup Start\n", ""));
    EXPECT_TRUE(WaitUntil([&] { return Read(Path()) == both; }, 10000)) << Read(Path()).toStdString();

    ASSERT_TRUE(Await(service.RemoveHostsByTag()).IsSuccess());
    EXPECT_EQ(Read(Path()), persons);
}
// The watcher answers each outside rewrite until it has done so MaxReapplicationsInARow times in a
// row, then stops and reports it once. Without such a limit two programs could rewrite the file
// against each other without end.
TEST_F(HostsFileServiceTest, AProgramThatKeepsRewritingTheFileWinsAfterABoundedFight)
{
    Write("127.0.0.1 localhost\n");
    HostsFileServiceImpl service(Path());
    // Every re-application counts as in a row, whatever the machine's speed.
    service.SetWatcherTimingForTesting(10, 3600000);
    std::vector<QString> givenUp;
    service.SetOnWatchGivenUp([&givenUp](const QString& path) { givenUp.push_back(path); });
    ASSERT_TRUE(Await(service.UpdateHosts(Map({{"a.com", "127.0.0.1"}}))).IsSuccess());
    // Plays the other program: it prepares a file without our block and moves it over the path,
    // the same way each time.
    const auto rewrite = [this] {
        QFile replacement(dir_.path() + QStringLiteral("/hosts.new"));
        ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
        replacement.write("10.0.0.1 router\n");
        replacement.close();
        ASSERT_EQ(
            ::rename(QFile::encodeName(replacement.fileName()).constData(), QFile::encodeName(Path()).constData()), 0);
    };
    // Waiting for the re-application in each round keeps two rewrites from being answered by one,
    // which would leave the count short. The state is checked before the rewrite, so giving up too
    // early fails in the round where it happens.
    for (int round = 1; round <= HostsFileServiceImpl::MaxReapplicationsInARow; ++round) {
        EXPECT_FALSE(service.WatchGivenUpForTesting()) << round;
        rewrite();
        ASSERT_TRUE(WaitUntil([&] { return service.WatcherReapplicationsForTesting() >= round; }, 10000)) << round;
    }
    EXPECT_TRUE(service.WatchGivenUpForTesting());
    EXPECT_EQ(givenUp, std::vector<QString>{Path()}) << "the person is told, once";
    EXPECT_TRUE(Read(Path()).contains("127.0.0.1 a.com")) << "the last re-application stands";

    // The program's next update starts a new watch.
    ASSERT_TRUE(Await(service.UpdateHosts(Map({{"b.com", "127.0.0.1"}}))).IsSuccess());
    // The new update clears the given-up state but not the test counter. A value above the limit
    // therefore proves that the watcher has acted again.
    EXPECT_FALSE(service.WatchGivenUpForTesting());
    rewrite();
    ASSERT_TRUE(WaitUntil(
        [&] { return service.WatcherReapplicationsForTesting() > HostsFileServiceImpl::MaxReapplicationsInARow; },
        10000));
}

TEST_F(HostsFileServiceTest, AnUpdateThatALineAboveShadowsSaysSoAndNamesTheLine)
{
    Write("127.0.0.1 localhost\n9.9.9.9 shop.example www.shop.example\n");
    HostsFileServiceImpl service(Path());
    const OperationResult shadowed =
        Await(service.UpdateHosts(QStringLiteral("5.6.7.8"), QStringLiteral("shop.example")));
    // A warning and not an error: the block has been written, but the resolver will use the
    // earlier line.
    EXPECT_EQ(shadowed.ResultType, OperationResultType::Warning);
    EXPECT_TRUE(shadowed.Message.contains(QStringLiteral("shop.example")) &&
                shadowed.Message.contains(QLatin1Char('2')) &&
                shadowed.Message.contains(QStringLiteral("9.9.9.9 shop.example www.shop.example")))
        << shadowed.Message.toStdString();
    // The line of several names stays as it is; the block is written for the names it can steer.
    EXPECT_EQ(Read(Path()), QByteArray("127.0.0.1 localhost\n9.9.9.9 shop.example www.shop.example\n\n"
                                       "# Lumora Start\n5.6.7.8 shop.example\n# Lumora End\n"));

    // Forwarded from the main process, whose own read of the file says so too.
    auto elevated = std::make_shared<HostsFileServiceImpl>(Path());
    // Has the same path but leaves the writing to the elevated instance, and reads the file itself
    // to look for shadows.
    HostsFileServiceImpl main(Path(), [elevated]() -> QCoro::Task<HostsFileServiceImpl::Elevated> {
        co_return HostsFileServiceImpl::Elevated{elevated, QString()};
    });
    // Two names are updated and one is shadowed. The message must name that one alone, or the
    // person would look for a conflict that is not there.
    const OperationResult forwarded =
        Await(main.UpdateHosts(Map({{"shop.example", "5.6.7.8"}, {"free.example", "5.6.7.8"}})));
    EXPECT_EQ(forwarded.ResultType, OperationResultType::Warning);
    EXPECT_TRUE(forwarded.Message.contains(QStringLiteral("shop.example")));
    EXPECT_FALSE(forwarded.Message.contains(QStringLiteral("free.example"))) << "that one takes effect";

    // Once the person takes the name out of that line, the update goes through.
    Write("127.0.0.1 localhost\n9.9.9.9 www.shop.example\n");
    EXPECT_TRUE(Await(main.UpdateHosts(Map({{"shop.example", "5.6.7.8"}}))).IsSuccess());
}

TEST_F(HostsFileServiceTest, ASymbolicLinkAtTheHostsPathStaysAndItsTargetGetsTheBlock)
{
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("dotfiles")));
    const QString target = dir_.path() + QStringLiteral("/dotfiles/hosts");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1 localhost\n");
    }
    // The target is relative and counts from the folder of the link, not from the current
    // directory of the process.
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/hosts"), Path()));
    HostsFileServiceImpl service(Path());
    ASSERT_TRUE(Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com"))).IsSuccess());
    // A rename onto the hosts path itself would put a regular file in place of the link and leave
    // the target as it was, so the write has to go to the resolved path.
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(QFileInfo(Path()).symLinkTarget(), target);
    EXPECT_EQ(Read(target), QByteArray("127.0.0.1 localhost\n\n# Lumora Start\n127.0.0.1 a.com\n# Lumora End\n"));

    // An outside rewrite of the target is seen through the link and the block comes back.
    {
        QFile replacement(dir_.path() + QStringLiteral("/dotfiles/hosts.new"));
        ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
        replacement.write("10.0.0.1 router\n");
    }
    // The exchange happens in the dotfiles folder, where a watch on the link's own folder reports
    // nothing.
    ASSERT_EQ(::rename(QFile::encodeName(dir_.path() + QStringLiteral("/dotfiles/hosts.new")).constData(),
                       QFile::encodeName(target).constData()),
              0);
    ASSERT_TRUE(WaitUntil([&] { return service.WatcherReapplicationsForTesting() >= 1; }, 10000));
    EXPECT_TRUE(Read(target).contains("127.0.0.1 a.com"));
    ASSERT_TRUE(Await(service.RemoveHostsByTag()).IsSuccess());
    EXPECT_EQ(Read(target), QByteArray("10.0.0.1 router\n"));
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
}

// Root writes the hosts file only where no other user can steer the write: a link in a folder of
// theirs, or a folder of root's below one of theirs (which they may swap for a link to any folder
// of root's), is refused with the folder named, and nothing is written anywhere.
TEST_F(HostsFileServiceTest, RootRefusesAPathThatAnotherUserCouldSteer)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root checks the folders on the way";
    }
    const QString theirs = dir_.path() + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/d")));
    // Changes the owner of the outer folder alone; d and the file in it still belong to root. A
    // check of just the last folder would therefore find nothing to object to.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    const QString rootOnly = dir_.path() + QStringLiteral("/root-only");
    ASSERT_TRUE(QDir().mkpath(rootOnly));
    {
        QFile file(theirs + QStringLiteral("/d/hosts"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1 localhost\n");
    }
    ASSERT_TRUE(QFile::link(theirs + QStringLiteral("/d/hosts"), Path()));

    HostsFileServiceImpl service(Path());
    OperationResult result = Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com")));
    EXPECT_FALSE(result.IsSuccess());
    // The message must name the folder that belongs to the other user and not d, which root owns.
    EXPECT_TRUE(result.Message.contains(theirs + QStringLiteral("' belongs to another user")))
        << result.Message.toStdString();
    EXPECT_EQ(Read(theirs + QStringLiteral("/d/hosts")), QByteArray("127.0.0.1 localhost\n"));

    // The user swaps d for a link to a folder of root's: still refused, and no file is made there.
    ASSERT_TRUE(QDir(theirs + QStringLiteral("/d")).removeRecursively());
    ASSERT_TRUE(QFile::link(rootOnly, theirs + QStringLiteral("/d")));
    result = Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com")));
    EXPECT_FALSE(result.IsSuccess());
    // Hidden entries are listed too, so a temporary file left by a refused write would also show.
    EXPECT_TRUE(QDir(rootOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());

    // A link of root's own folder to a file in a folder of root's, with ".." on the way, is
    // followed; our own temporary file that a killed write left there goes.
    ASSERT_TRUE(QFile::remove(Path()));
    {
        QFile file(rootOnly + QStringLiteral("/hosts"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1 localhost\n");
        // An empty leftover with the name of a temporary file. The listing at the end has hosts
        // alone, so the successful write must have removed it.
        QFile stale(rootOnly + QStringLiteral("/.hosts.tmp-Ab12Cd"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    // Shortened as plain text, this path would be root-only/hosts and seem to pass through root's
    // folders alone. It has to be followed step by step, and then it still enters the other user's
    // folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("theirs/../root-only/hosts"), Path()));
    result = Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com")));
    EXPECT_FALSE(result.IsSuccess()) << "theirs is still on the way";
    ASSERT_TRUE(QFile::remove(Path()));
    // The same detour with "..", this time through a folder of root's: it is accepted, so ".."
    // alone is no ground for refusal.
    ASSERT_TRUE(QFile::link(QStringLiteral("./root-only/../root-only/hosts"), Path()));
    result = Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com")));
    ASSERT_TRUE(result.IsSuccess()) << result.Message.toStdString();
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_TRUE(Read(rootOnly + QStringLiteral("/hosts")).contains("127.0.0.1 a.com"));
    EXPECT_EQ(QDir(rootOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("hosts")});
}

TEST_F(HostsFileServiceTest, ExitRestoreRemovesTheBlockOnce)
{
    Write("1.2.3.4 a.com\n");
    HostsFileServiceImpl service(Path());
    ASSERT_TRUE(Await(service.UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.com"))).IsSuccess());
    // Does the work of a removal by tag: the block goes and the saved line for a.com takes its
    // place again.
    Await(service.OnExitRestoreHosts());
    EXPECT_EQ(Read(Path()), QByteArray("1.2.3.4 a.com\n"));
    // A new block written by hand, which a second restore would remove if it still did anything.
    Write("\n# Lumora Start\n127.0.0.1 z.com\n# Lumora End\n");
    Await(service.OnExitRestoreHosts());
    EXPECT_TRUE(service.ContainsHostsByTag()) << "the second call does nothing";
}

} // namespace
} // namespace Veyra::Zentrix::Client
