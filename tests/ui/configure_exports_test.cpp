// The contract of the three Configure exports, through libvarnex-test.so
// with the scripted dialog factory on the offscreen platform: what is
// refused before any dialog exists, the window rule, and how the end of a
// dialog becomes the result and the name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <common/record_access.h>
#include <platform/registry.h>

#include "../server/api/server_lib.h"
#include "../server/fake/scripted_dialogs.h"
#include "../support/scratch_dir.h"
#include "terminal_fixture.h"

namespace {

// The test library and its extra entry points. The constructor binds each pointer by its exported
// name and then installs the scripted dialog factory, so a test that holds a DialogLib can go
// straight to Plan, make the export call, and read Runs, LastTemplate and MessageLines afterwards.
struct DialogLib : ServerLib {
    void (*InstallDialogs)() = nullptr;
    void (*Plan)(int, const char *, const char *, DWORD) = nullptr;
    DWORD (*Runs)() = nullptr;
    DWORD (*LastTemplate)() = nullptr;
    void (*OnRun)(void (*)(void *), void *) = nullptr;
    DWORD (*Messages)(char *, DWORD) = nullptr;
    DWORD (*AskDeviceOrFile)(int32_t *) = nullptr;

    DialogLib() : ServerLib("libvarnex-test.so")
    {
        Bind(InstallDialogs, "VxTestInstallDialogFactory");
        Bind(Plan, "VxTestDialogPlan");
        Bind(Runs, "VxTestDialogRuns");
        Bind(LastTemplate, "VxTestDialogLastTemplate");
        Bind(OnRun, "VxTestOnDialogRun");
        Bind(Messages, "VxTestDialogMessages");
        Bind(AskDeviceOrFile, "VxTestAskDeviceOrFile");
        InstallDialogs();
    }
    // The text builds up over the life of the process and reading it does not clear it. A test
    // that makes several calls therefore compares against the whole text so far or against a copy
    // taken beforehand.
    std::string MessageLines()
    {
        char text[4096];
        Messages(text, sizeof text);
        return text;
    }
};

// The library, loaded once per process after the registry lists misFiles.
DialogLib &Load(std::initializer_list<const char *> misFiles)
{
    // Only the first call in a process uses misFiles; a later call gets the same library and its
    // list is ignored. Tests that pass different lists, such as the empty one, rely on each
    // running in a process of its own.
    static DialogLib *lib = nullptr;
    if (!lib) {
        const std::string dir = ProcessScratchDir("configure").Folder();
        // The variables and the registry values below must be in place before the library is
        // constructed at the end of this block.
        setenv("VARNEX_REGISTRY_DIR", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        for (const char *f : misFiles) {
            HKEY h = nullptr;
            DWORD disposition = 0;
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &h, &disposition);
            const std::string path = std::string(VX_TEST_DATA_DIR) + "/mis/" + f + ".mis";
            // The size counts the terminating zero, as REG_SZ data requires.
            RegSetValueExA(h, f, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()), DWORD(path.size() + 1));
            RegCloseKey(h);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The last argument 0 keeps a directory already set in the environment, so a caller can
        // redirect the screenshots; the compiled-in path is only the fallback.
        setenv("VARNEX_SHOTS_DIR", VX_SHOTS_DIR, 0);
        lib = new DialogLib;
    }
    return *lib;
}

// A complete serial communication record of nine elements. Records are positional, so both the
// order and the VARTYPE of each element matter: I2 for the first, I4 for the numbers after it, and
// text for the port and the baud rate.
Record SerialComm()
{
    Record r;
    r.I2(1).I4(100).Text("RS232/485").I4(0).I4(8).I4(0).I4(0).Text("COM1").Text("9600");
    return r;
}

// A device record of 12 fixed elements and a tail of up to six. tailOmitted drops elements from
// the end: 0 gives the full 18, while 1 gives 17, with the type id still present and just the
// closing text gone.
Record Device(long typeId, int tailOmitted = 0)
{
    Record r;
    r.I2(1).Bool(true).R8(100.0).I4(100).I2(3).Text("1").Text("VX").Text("port");
    r.Text("").Text("").Text("").Text("");
    // Each condition below admits one more tail element. With tailOmitted 1 the tail is 5, so the
    // five numbers are written and the test for more than 5 fails.
    const int tail = 6 - tailOmitted;
    if (tail > 0)
        r.I4(typeId);
    if (tail > 1)
        r.I4(5000);
    if (tail > 2)
        r.I2(0);
    if (tail > 3)
        r.I2(0);
    if (tail > 4)
        r.I4(0);
    if (tail > 5)
        r.Text("");
    return r;
}

// An item record of 14 elements. With wrongType the element at index 12 holds the text "64"
// instead of the number, so the count is right and only the VARTYPE can give the record away.
Record Item(bool wrongType = false)
{
    Record r;
    r.I2(1).UI1(0).Bool(false).I2(VT_UI2).I2(VT_UI2).R8(100.0).I4(1).Text("1:0").Text("dev").Text("").R8(0).R8(0);
    if (wrongType)
        r.Text("64");
    else
        r.I4(64);
    r.I2(0);
    return r;
}

// Type ids as they stand in a device record. Type id 7 is the special one: the item export answers
// for it without opening a dialog, with or without a stored record.
constexpr DWORD kVx1104 = 0x155;
constexpr DWORD kTypeSeven = 7;
// The status that both the device and the item export return when the registry lists no module
// information.
constexpr DWORD kModuleInfoUnavailable = 33159;

} // namespace

// Covers bad pointers, names and records for the three exports. Besides the statuses, it checks
// that no dialog was counted and that the caller's name, record and tree pointers come back as
// they went in.
TEST(ConfigureExports, RefusalsComeBeforeAnyDialog)
{
    DialogLib &s = Load({"vx1104", "vx2007"});
    Record comm = SerialComm(), dev = Device(kVx1104), devSeven = Device(kTypeSeven), devUnknown = Device(0x999);
    Record shortDev = Device(kVx1104, 1), item = Item(), badItem = Item(true);
    Record shortComm;
    // Names the serial form but stops after four of its nine elements.
    shortComm.I2(1).I4(100).Text("RS232/485").I4(0);
    Record wrongComm;
    // Has the five elements of an Ethernet record, but the second one, the time-out, is I2 where
    // I4 belongs.
    wrongComm.I2(1).I2(100).Text("Ethernet").Text("host").I4(0);

    char name[256] = "Res 1";
    char unterminated[256];
    // Fills all 256 bytes, so no terminating zero lies within the buffer size the other names here
    // use.
    std::memset(unterminated, 'x', sizeof unterminated);
    SAFEARRAY *none = nullptr, *held = shortComm.Get(), *wrong = wrongComm.Get(), *tree = nullptr;
    SAFEARRAY *heldTree = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    SAFEARRAY *itemRecord = item.Get(), *badItemRecord = badItem.Get(), *shortDevRecord = shortDev.Get();
    const SAFEARRAY *itemBefore = itemRecord;

    // The exports run while this table is being initialized, in the order written; the loop below
    // only compares the stored statuses. The calls share name, none and tree, so a refused call
    // that changed one of them would show in the checks after the loop.
    const struct {
        const char *what;
        DWORD status;
        DWORD expected;
    } cases[] = {
        {"comm: NULL record pointer", s.ConfigureCommResource(name, nullptr, &tree), HS_GENERAL_ERROR},
        {"comm: NULL name", s.ConfigureCommResource(nullptr, &none, &tree), HS_GENERAL_ERROR},
        {"comm: NULL tree pointer", s.ConfigureCommResource(name, &none, nullptr), HS_GENERAL_ERROR},
        {"comm: a tree held on entry", s.ConfigureCommResource(name, &none, &heldTree), HS_GENERAL_ERROR},
        {"comm: no terminator", s.ConfigureCommResource(unterminated, &none, &tree), HS_GENERAL_ERROR},
        {"comm: too few elements", s.ConfigureCommResource(name, &held, &tree), HS_GENERAL_ERROR},
        {"comm: wrong VARTYPE", s.ConfigureCommResource(name, &wrong, &tree), HS_GENERAL_ERROR},
        {"device: NULL comm record", s.ConfigureDevice("port", nullptr, name, &none, nullptr), HS_GENERAL_ERROR},
        {"device: NULL record pointer", s.ConfigureDevice("port", comm.Get(), name, nullptr, nullptr),
         HS_GENERAL_ERROR},
        {"device: short record", s.ConfigureDevice("port", comm.Get(), name, &shortDevRecord, nullptr),
         HS_GENERAL_ERROR},
        {"item: NULL device record", s.ConfigureIOPoint("port", comm.Get(), "dev", nullptr, name, &none, 0),
         HS_GENERAL_ERROR},
        {"item: wrong VARTYPE", s.ConfigureIOPoint("port", comm.Get(), "dev", dev.Get(), name, &badItemRecord, 0),
         HS_GENERAL_ERROR},
        {"item: module not in the map",
         s.ConfigureIOPoint("port", comm.Get(), "dev", devUnknown.Get(), name, &none, 0), HS_GENERAL_ERROR},
        {"item: type id 7", s.ConfigureIOPoint("port", comm.Get(), "dev", devSeven.Get(), name, &itemRecord, 0), 0},
        {"item: type id 7 without a record",
         s.ConfigureIOPoint("port", comm.Get(), "dev", devSeven.Get(), name, &none, 0), HS_CANCELLED},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_EQ(s.Runs(), 0u) << "no dialog was made";
    EXPECT_STREQ(name, "Res 1");
    // Type id 7 with a record returned 0, and the caller must still hold the very same array, not
    // an equal copy.
    EXPECT_EQ(itemRecord, itemBefore);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(tree, nullptr);
    SafeArrayDestroy(heldTree);
}

// With an empty list Load writes no MIS values, so neither export can look up a module. Both must
// report that status before any dialog is made, even though their other arguments are valid.
TEST(ConfigureExports, WithoutModuleInformationNoDeviceOrItemDialog)
{
    DialogLib &s = Load({});
    Record comm = SerialComm(), dev = Device(kVx1104);
    char name[256] = "dev";
    SAFEARRAY *none = nullptr;
    EXPECT_EQ(s.ConfigureDevice("port", comm.Get(), name, &none, nullptr), kModuleInfoUnavailable);
    EXPECT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", dev.Get(), name, &none, 0),
              kModuleInfoUnavailable);
    EXPECT_EQ(s.Runs(), 0u);
}

// Plans one ending per case and checks how the export translates it. A planned field reads
// "control id=text"; 2000, 2055 and 2100 are the name edits of the resource, device and item
// dialogs, whose templates are 140, 141 and 142.
TEST(ConfigureExports, TheEndOfTheDialogGivesResultAndName)
{
    DialogLib &s = Load({"vx1104"});
    // At 300 characters this is past the limit of 255, the most that fits a 256-byte buffer with
    // its terminator. The edit is refused with a warning, yet OK still succeeds and the old name
    // stays.
    const std::string longName(300, 'n');
    const struct {
        const char *what;
        int end;
        std::string fields;
        DWORD status;
        DWORD expected;
        const char *name;
    } cases[] = {
        {"OK", VXTEST_DIALOG_OK, "2000=Res 2", 0, 0, "Res 2"},
        {"OK after a refused long name", VXTEST_DIALOG_OK, "2000=" + longName, 0, 0, "Res 1"},
        {"Cancel", VXTEST_DIALOG_CANCEL, "2000=Res 2", 0, HS_CANCELLED, "Res 1"},
        {"out of memory", VXTEST_DIALOG_BAD_ALLOC, "", 0, HS_OUT_OF_MEMORY, "Res 1"},
        {"a status", VXTEST_DIALOG_STATUS, "", HS_TIMEOUT, HS_TIMEOUT, "Res 1"},
        {"anything else", VXTEST_DIALOG_OTHER, "", 0, HS_UNKNOWN_ERROR, "Res 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for each case, because the first one changes it to "Res 2" and the others
        // expect "Res 1" to survive.
        char name[256] = "Res 1";
        // A stored resource: the dialog opens with the caller's name.
        Record stored = SerialComm();
        SAFEARRAY *record = nullptr, *tree = nullptr;
        // The export may replace the array it is handed, so it gets a copy; the one inside stored
        // remains owned by that Record.
        SafeArrayCopy(stored.Get(), &record);
        s.Plan(c.end, c.fields.c_str(), nullptr, c.status);
        EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), c.expected);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(s.LastTemplate(), 140u);
        SafeArrayDestroy(record);
    }
    // Just the long name produces a message. The equality also shows that the other five endings,
    // failures included, put up none.
    EXPECT_EQ(s.MessageLines(), "Warning|A name can hold at most 255 characters.\n");

    Record comm = SerialComm(), dev = Device(kVx1104);
    char device[256] = "dev", item[256] = "item";
    SAFEARRAY *none = nullptr;
    // No record is passed for the device or the item below, so these are new objects and OK has to
    // create their arrays, which the test then destroys.
    s.Plan(VXTEST_DIALOG_OK, "2055=Dev 2", nullptr, 0);
    EXPECT_EQ(s.ConfigureDevice("port", comm.Get(), device, &none, nullptr), 0u);
    EXPECT_STREQ(device, "Dev 2");
    EXPECT_EQ(s.LastTemplate(), 141u);
    // OK wrote the new device's record.
    EXPECT_NE(none, nullptr);
    SafeArrayDestroy(none);
    none = nullptr;
    s.Plan(VXTEST_DIALOG_OK, "2100=Item 2", nullptr, 0);
    EXPECT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", dev.Get(), item, &none, 0), 0u);
    EXPECT_STREQ(item, "Item 2");
    EXPECT_EQ(s.LastTemplate(), 142u);
    SafeArrayDestroy(none);
}

// The window rule: a valid call from a thread other than the one that loaded the library is
// answered as cancelled, and no dialog is counted.
TEST(ConfigureExports, ACallFromAnotherThreadShowsNothing)
{
    DialogLib &s = Load({});
    DWORD status = 0;
    // Joined in the same statement, so the write to status is complete before the main thread
    // reads it.
    std::thread([&] {
        char name[256] = "Res 1";
        SAFEARRAY *record = nullptr, *tree = nullptr;
        status = s.ConfigureCommResource(name, &record, &tree);
    }).join();
    EXPECT_EQ(status, DWORD(HS_CANCELLED));
    EXPECT_EQ(s.Runs(), 0u);
}

// Looks at the Qt application from two sides: during each dialog run it must exist, and once the
// export has returned it must be gone. Two calls show that a second application can be made after
// the first was dropped.
TEST(ConfigureExports, EachCallMakesAndDropsItsOwnApplication)
{
    DialogLib &s = Load({});
    std::vector<bool> seen;
    // OnRun takes a plain function pointer, so the lambda cannot capture and the vector travels
    // through the context argument. The instance pointer converts to bool: true means an
    // application existed at that moment.
    s.OnRun([](void *context) { static_cast<std::vector<bool> *>(context)->push_back(QCoreApplication::instance()); },
            &seen);
    s.Plan(VXTEST_DIALOG_OK, "2000=Res 2", nullptr, 0);
    for (int call = 0; call < 2; ++call) {
        char name[256] = "Res 1";
        SAFEARRAY *record = nullptr, *tree = nullptr;
        EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), 0u);
        EXPECT_EQ(QCoreApplication::instance(), nullptr) << "dropped before the export returned";
        SafeArrayDestroy(record);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

// Plays the real Qt dialog by mouse and keyboard. Button 2194 yields 1, 2195 yields 2, and button
// 2 or Escape yields 0; the call itself returns status 0 in every case.
TEST(ConfigureExports, TheDeviceOrFileQuestionOffscreen)
{
    DialogLib &s = Load({});
    const std::filesystem::path shot = std::filesystem::path(std::getenv("VARNEX_SHOTS_DIR")) / "172-difference.png";
    // Removing an old picture first makes the existence check at the end prove that this run drew
    // it.
    std::filesystem::remove(shot);
    const struct {
        const char *script;
        int32_t choice;
    } cases[] = {
        {"shot difference\nclick 2194", 1},
        {"click 2195", 2},
        {"click 2", 0},
        {"key 0 Return", 2}, // the default button
        {"key 2194 Tab\nkey 0 Escape", 0},
        {"focus 2194\nkey 0 Return", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        s.Plan(VXTEST_DIALOG_QT, nullptr, c.script, 0);
        // Starts at a value that is no valid answer, so a call that never writes its result fails
        // the comparison.
        int32_t choice = -1;
        EXPECT_EQ(s.AskDeviceOrFile(&choice), 0u);
        EXPECT_EQ(choice, c.choice);
    }
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

namespace {

// Element i of a record: its count, a text, a number.
LONG ElementCount(SAFEARRAY *record)
{
    // If the bound cannot be read, upper stays -1 and the count is 0. The sum assumes a lower
    // bound of 0.
    LONG upper = -1;
    SafeArrayGetUBound(record, 1, &upper);
    return upper + 1;
}

std::string TextElement(SAFEARRAY *record, LONG i)
{
    VARIANT v;
    VariantInit(&v);
    SafeArrayGetElement(record, &i, &v);
    std::string text;
    if (v.vt == VT_BSTR)
        text.assign(reinterpret_cast<const char *>(v.bstrVal), SysStringByteLen(v.bstrVal));
    // SafeArrayGetElement hands out a copy, whose string has to be released here.
    VariantClear(&v);
    return text;
}

long IntegerElement(SAFEARRAY *record, LONG i)
{
    VARIANT v;
    VariantInit(&v);
    SafeArrayGetElement(record, &i, &v);
    // Handles the three integer types the records here use; anything else reads as -1, which a
    // stored -1 would also give.
    const long value = v.vt == VT_I4 ? v.lVal : v.vt == VT_I2 ? v.iVal : v.vt == VT_UI1 ? v.bVal : -1;
    VariantClear(&v);
    return value;
}

// An item record laid out like the one from Item, but with UI1 1 at index 1, VT_UI4 as both data
// types and the item type in the last element, index 13.
Record CommandItem(const char *address, long itemType)
{
    Record r;
    r.I2(1).UI1(1).Bool(false).I2(VT_UI4).I2(VT_UI4).R8(100.0).I4(1).Text(address).Text("dev").Text(" ");
    r.R8(0).R8(0).I4(0).I2(short(itemType));
    return r;
}

constexpr DWORD kVx3108 = 0x0181, kVx5412 = 0x01A5;

} // namespace

// Runs the real item dialog on two modules: OK with a typed channel mask, two ways to end without
// a result, and a stored command item. The two pictures are deleted first so that finding them
// afterwards means something.
TEST(ConfigureExports, TheItemDialogOffscreen)
{
    DialogLib &s = Load({"vx3108", "vx5412"});
    const TerminalKey terminals(kVx3108, kVx3108Terminals);
    const std::filesystem::path shots(std::getenv("VARNEX_SHOTS_DIR"));
    for (const char *shot : {"142-item-terminals.png", "142-item-command.png"})
        std::filesystem::remove(shots / shot);
    Record comm = SerialComm(), analog = Device(kVx3108), mixed = Device(kVx5412);

    // OK: the typed mask with its terminals drawn, through the real dialog.
    char name[256] = "unused";
    SAFEARRAY *item = nullptr;
    s.Plan(VXTEST_DIALOG_QT, nullptr, "type 1059 0045\nshot item-terminals\nclick 2222", 0);
    ASSERT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", analog.Get(), name, &item, 0), 0u);
    EXPECT_STREQ(name, "New IOPoint");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ElementCount(item), 14);
    EXPECT_EQ(TextElement(item, 7), "0045");
    // The mask 0045 is hexadecimal with bits 0, 2 and 6 set, so the channel count at index 6 is 3.
    EXPECT_EQ(IntegerElement(item, 6), 3);
    SafeArrayDestroy(item);

    // Cancel, and an OK without a channel that keeps the dialog open.
    const struct {
        const char *script;
        const char *messages;
    } cancelled[] = {
        {"type 1059 0002\nclick 2223", ""},
        {"type 1059 0\nclick 2222", "Address Error|One or more channels must be selected to create an item.\n"},
    };
    for (const auto &c : cancelled) {
        SCOPED_TRACE(c.script);
        const std::string before = s.MessageLines();
        char kept[256] = "Item 9";
        SAFEARRAY *none = nullptr;
        s.Plan(VXTEST_DIALOG_QT, nullptr, c.script, 0);
        EXPECT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", analog.Get(), kept, &none, 0), DWORD(HS_CANCELLED));
        EXPECT_STREQ(kept, "Item 9");
        EXPECT_EQ(none, nullptr);
        // The message text accumulates, so only what this case added to the earlier text is
        // compared.
        EXPECT_EQ(s.MessageLines(), before + c.messages);
    }

    // A command item shows what the command does.
    Record command = CommandItem("0040:0001", 6);
    SAFEARRAY *held = command.Get();
    char commandName[256] = "Counter @Ch6";
    s.Plan(VXTEST_DIALOG_QT, nullptr, "shot item-command\nclick 2223", 0);
    EXPECT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", mixed.Get(), commandName, &held, 0),
              DWORD(HS_CANCELLED));
    // Cancel must leave the caller's pointer on the same array, which the Record command still
    // owns; so it is not destroyed here.
    EXPECT_EQ(held, command.Get());
    for (const char *shot : {"142-item-terminals.png", "142-item-command.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
}

// Two items that cannot be shown are turned away early: a new one on a module with incomplete
// terminal data returns a status, and a stored attribute item ends as cancelled. One error message
// is expected from the two calls together.
TEST(ConfigureExports, TheItemDialogRefusesBeforeAnyWindow)
{
    DialogLib &s = Load({"vx3108", "vx5412"});
    const TerminalKey gap(kVx5412, {"V:1 C:3"}); // no value "1"
    Record comm = SerialComm(), analog = Device(kVx3108), mixed = Device(kVx5412);
    Record attribute = CommandItem("0001:0020", 7); // no attribute at bit 5
    SAFEARRAY *none = nullptr, *held = attribute.Get();
    char name[256] = "Item 1";
    // Plans an OK on purpose: a dialog that did open would succeed, and the status and run count
    // checks would catch it.
    s.Plan(VXTEST_DIALOG_OK, nullptr, nullptr, 0);
    EXPECT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", mixed.Get(), name, &none, 0), 33156u);
    EXPECT_EQ(s.ConfigureIOPoint("port", comm.Get(), "dev", analog.Get(), name, &held, 0), DWORD(HS_CANCELLED));
    EXPECT_EQ(s.Runs(), 0u) << "no dialog was made";
    EXPECT_EQ(held, attribute.Get());
    EXPECT_EQ(none, nullptr);
    EXPECT_STREQ(name, "Item 1");
    EXPECT_EQ(s.MessageLines(), "Error|The item is invalid.  Make sure that the device is configured correctly.\n");
}

// The communication resource dialog, drawn offscreen and played by scripts.
namespace {

// Binds its entry point on the spot, as it is not among the pointers of DialogLib, and returns the
// help requests as "file|id|command" lines.
std::string HelpLines(DialogLib &s)
{
    DWORD (*help)(char *, DWORD) = nullptr;
    s.Bind(help, "VxTestDialogHelp");
    char text[1024];
    help(text, sizeof text);
    return text;
}

// Flattens a record to strings so that a whole record is compared in one step. Text is tried
// before number, and an element that is neither becomes "?". Types are lost on the way: the number
// 100 and the text "100" look alike.
std::vector<std::string> CommElements(SAFEARRAY *record)
{
    const CRecordReader reader(record);
    std::vector<std::string> out;
    for (long i = 0; i < reader.Count(); ++i) {
        const auto text = reader.Text(i);
        const auto number = reader.Integer(i);
        out.push_back(text ? *text : number ? std::to_string(*number) : "?");
    }
    return out;
}

} // namespace

// Creates new resources through the real dialog, where 2218 is OK and 2219 is Cancel. It follows
// default values, typed edits, refusal and help in turn; name and record are reset between the
// steps because a successful OK overwrites both.
TEST(CommResourceDialog, OkCancelAndHelpThroughTheQtDialog)
{
    DialogLib &s = Load({});
    const std::filesystem::path shots(std::getenv("VARNEX_SHOTS_DIR"));
    for (const char *shot : {"140-comm-resource-serial-narrow.png", "140-comm-resource-serial-wide.png"})
        std::filesystem::remove(shots / shot);

    // OK with the defaults, after looking at both forms.
    char name[256] = "Res 1";
    SAFEARRAY *record = nullptr, *tree = nullptr;
    // Clicking 1008 switches to the wide form and a second click switches back, so OK is pressed
    // on the form the dialog opened with.
    s.Plan(VXTEST_DIALOG_QT, nullptr,
           "shot comm-resource-serial-narrow\nclick 1008\nshot comm-resource-serial-wide\nclick 1008\nclick 2218", 0);
    EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), 0u);
    EXPECT_STREQ(name, "VX Res");
    EXPECT_EQ(CommElements(record),
              (std::vector<std::string>{"1", "100", "RS232/485", "0", "8", "0", "100", "COM1", "115200"}));
    EXPECT_EQ(tree, nullptr);
    SafeArrayDestroy(record);
    for (const char *shot : {"140-comm-resource-serial-narrow.png", "140-comm-resource-serial-wide.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;

    // Typed edits, a switch click and Return.
    std::strcpy(name, "Res 1");
    record = nullptr;
    // Typing adds to what an edit already holds: 0 after the default time-out 100 gives 1000, and
    // 7 after the offered name "VX Res1" gives "VX Res17". The click on 2215 brings the baud rate
    // from 115200 to 9600.
    s.Plan(VXTEST_DIALOG_QT, nullptr, "type 1007 0\nclick 2215\ntype 2000 7\nkey 0 Return", 0);
    EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), 0u);
    EXPECT_STREQ(name, "VX Res17");
    EXPECT_EQ(CommElements(record),
              (std::vector<std::string>{"1", "1000", "RS232/485", "0", "8", "0", "100", "COM1", "9600"}));
    SafeArrayDestroy(record);

    // Cancel, and Escape after a refused OK.
    for (const char *script : {"click 2219", "type 1007 0000000\nclick 2218\nkey 0 Escape"}) {
        SCOPED_TRACE(script);
        std::strcpy(name, "Res 1");
        record = nullptr;
        s.Plan(VXTEST_DIALOG_QT, nullptr, script, 0);
        EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), DWORD(HS_CANCELLED));
        EXPECT_STREQ(name, "Res 1");
        EXPECT_EQ(record, nullptr);
    }
    // A search, not an equality, since the text holds the messages of all the calls before this
    // one.
    EXPECT_NE(s.MessageLines().find("Warning|Enter a whole number from 100 to 360000.\n"), std::string::npos);

    // F1 on the time-out edit asks for its context popup.
    s.Plan(VXTEST_DIALOG_QT, nullptr, "focus 1007\nkey 0 F1\nclick 2219", 0);
    EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), DWORD(HS_CANCELLED));
    EXPECT_EQ(HelpLines(s), "varnex.hlp|1007|8\n");
}

// Opens a stored Ethernet resource and lets the browse button 2297 fetch the host from a fake
// configurator library. Only the host element may change; the name, time-out and port must come
// back as stored.
TEST(CommResourceDialog, AStoredEthernetResourceBrowsesForItsHost)
{
    DialogLib &s = Load({});
    const std::filesystem::path shot = std::filesystem::path(std::getenv("VARNEX_SHOTS_DIR")) /
                                       "140-comm-resource-ethernet.png";
    std::filesystem::remove(shot);
    void (*configurator)(const char *) = nullptr;
    s.Bind(configurator, "VxTestConfiguratorLibrary");
    // The fake library and its scripted answer have to be set before the dialog runs, because the
    // browse click is what asks for them.
    configurator(VX_FAKE_VXECONFIG);
    setenv("VXTEST_VXECONFIG_SCRIPT", "ip=192.168.7.20", 1);
    unsetenv("VXTEST_VXECONFIG_JOURNAL");

    Record stored;
    stored.I2(1).I4(3000).Text("Ethernet").Text("plc-7").I4(8000);
    char name[256] = "Hall";
    SAFEARRAY *record = nullptr, *tree = nullptr;
    // The export gets a copy it may replace on OK, while stored keeps its own array.
    SafeArrayCopy(stored.Get(), &record);
    s.Plan(VXTEST_DIALOG_QT, nullptr, "shot comm-resource-ethernet\nclick 2297\nclick 2218", 0);
    EXPECT_EQ(s.ConfigureCommResource(name, &record, &tree), 0u);
    EXPECT_STREQ(name, "Hall");
    EXPECT_EQ(CommElements(record), (std::vector<std::string>{"1", "3000", "Ethernet", "192.168.7.20", "8000"}));
    SafeArrayDestroy(record);
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    configurator(nullptr);
}
