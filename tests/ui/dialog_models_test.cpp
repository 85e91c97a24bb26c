// The Qt-free side of the dialogs, without any window: texts, status texts,
// name rules, the difference question's model, the operation guard and the
// temporary server objects (on the fake product).
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include <hsqapi.h>

#include "../server/fake/fake_product.h"
#include "core/status.h"
#include "dialogmodels/diff_model.h"
#include "dialogmodels/named_model.h"
#include "fake_ui_services.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "strings/text_tables.h"
#include "ui/name_rules.h"
#include "ui/status_text.h"
#include "ui/temp_objects.h"

using namespace vx::ui;

TEST(DialogTexts, LoadFormatAndTheSharedEntries)
{
    EXPECT_EQ(LoadResourceString(1206), "Error");
    // An unknown id gives an empty text, not a failure.
    EXPECT_EQ(LoadResourceString(999999), "");
    EXPECT_EQ(FormatMessageText(LoadResourceString(IDS_FIND_DEVICES_TIMEOUT), {"2000"}),
              "Timeout should be set to at least 2000 milliseconds at\nthis baud rate for Find Devices to work "
              "correctly.");
    // Inserts go by number, not by position: %2 takes "3" and %1 takes "8". %3 has no insert and
    // becomes empty.
    EXPECT_EQ(FormatMessageText("%2 of %1\n%3", {"8", "3"}), "3 of 8\n");

    const struct {
        UINT id;
        const char *text;
    } shared[] = {
        {1206, "Error"},          {1210, "Unconfigured module"}, {1214, "Success"},
        {1219, "Status"},         {1220, "Warning"},             {1226, "Device not found"},
        {1323, "Address Error"},  {1000, "Boolean Value"},       {1001, "Counts"},
        {1003, "Counts"},         {1004, "Volts"},               {1005, "Amps"},
        {1016, "Counts/usec"},    {1100, "Discrete input"},      {1101, "Discrete output"},
        {1102, "Analog input"},   {1103, "Analog output"},       {1104, "Count input"},
        {1105, "Count output"},   {1106, "Channel command"},     {1107, "Channel attribute"},
        {1108, ""},
    };
    for (const auto &e : shared)
        EXPECT_EQ(LoadResourceString(e.id), e.text) << e.id;
    // These units need only have some text; their wording is not fixed here.
    for (UINT unit = 1006; unit <= 1015; ++unit)
        EXPECT_FALSE(LoadResourceString(unit).empty()) << unit;
}

// The parts of the library enter their texts apart; an id entered twice
// would show one part's text where the other's is meant.
TEST(DialogTexts, EveryIdHasOneEntry)
{
    std::map<UINT, std::string_view> seen;
    for (const auto table : ServerTextTables())
        for (const VxStringEntry &e : table) {
            // emplace leaves an existing entry alone, so on a duplicate id it->second is still the
            // first text and the failure message can show both.
            const auto [it, fresh] = seen.emplace(e.id, e.text);
            EXPECT_TRUE(fresh) << e.id << ": \"" << it->second << "\" and \"" << e.text << "\"";
        }
}

TEST(DialogTexts, StatusTextsComeThroughErrorMsg)
{
    EXPECT_EQ(StatusText(HS_TIMEOUT), "The timeout period has expired.");
    EXPECT_EQ(StatusText(HS_OUT_OF_MEMORY), "Memory allocation has failed.");
    EXPECT_EQ(StatusText(HS_CANCELLED), ""); // the user cancelled: no text
}

// CheckName returns 0 for a good name, otherwise the string id of the message to show. The length
// limit of 255 holds for narrow and UTF-16 names alike.
TEST(NameRules, LengthAndCharacterSet)
{
    EXPECT_EQ(CheckName(std::string(255, 'a')), 0u);
    EXPECT_EQ(CheckName(std::string(256, 'a')), IDS_NAME_TOO_LONG);
    // U+00E9 lies within Latin-1, which ends at U+00FF; the euro sign, U+20AC, does not.
    EXPECT_EQ(CheckName(std::u16string(u"Caf\u00e9 7")), 0u);
    EXPECT_EQ(CheckName(std::u16string(u"Port \u20ac")), IDS_NAME_NOT_LATIN1);
    EXPECT_EQ(CheckName(std::u16string(256, u'a')), IDS_NAME_TOO_LONG);

    FakeUIServices ui;
    CNamedDialogModel model(140, 2000, "Res 1", ui);
    // Both refusals show a message and leave the name as it was.
    EXPECT_FALSE(model.SetField(2000, std::string(300, 'n')));
    EXPECT_FALSE(model.SetName(std::u16string_view(u"\u20ac")));
    EXPECT_EQ(model.Name(), "Res 1");
    EXPECT_TRUE(model.SetName(std::u16string_view(u"Caf\u00e9")));
    // The model keeps the name in Latin-1, so the accented letter is the single byte E9 and not
    // the two bytes of UTF-8.
    EXPECT_EQ(model.Name(), "Caf\xe9");
    // An unknown edit id is refused without a message, which is why the count below stays at two.
    EXPECT_FALSE(model.SetField(2001, "x")); // no such edit
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (RecordedMessage{"A name can hold at most 255 characters.", "Warning",
                                            MessageIcon::Exclamation, MessageButtons::Ok}));
    EXPECT_EQ(messages[1].text, "A name can hold only characters of the ISO-8859-1 (Latin-1) character set.");
}

namespace {

// Ends every dialog as its handler says.
class HandlerFactory final : public DialogFactory {
public:
    // The handler stands in for the user: it gets the model, may press its buttons, and its return
    // value becomes the result of Run.
    explicit HandlerFactory(std::function<int(CVxDialogModel &)> handler) : m_handler(std::move(handler)) {}
    UIServices &UI() override { return m_ui; }
    std::unique_ptr<WindowScope> OpenWindow() override { return std::make_unique<WindowScope>(); }
    bool Has(UINT) override { return true; }
    int Run(CVxDialogModel &model) override { return m_handler(model); }

private:
    FakeUIServices m_ui;
    std::function<int(CVxDialogModel &)> m_handler;
};

} // namespace

TEST(DiffModel, ChoiceFollowsTheButtonThatEndedTheQuestion)
{
    EXPECT_EQ(CDiffModel::TipOf(IDC_DIFF_DEVICE), IDS_DIFF_USE_DEVICE);
    EXPECT_EQ(CDiffModel::TipOf(IDC_CANCEL), IDS_DIFF_NOT_NOW);
    // An id that is no button of the question has no tooltip, reported as 0.
    EXPECT_EQ(CDiffModel::TipOf(1), 0u);

    HandlerFactory device([](CVxDialogModel &m) {
        // These checks run inside the handler, while the question is being asked, because the
        // caller of AskDeviceOrFile never sees the model.
        EXPECT_EQ(m.TemplateId(), IDD_DIFF);
        EXPECT_FALSE(m.HasHelp());
        static_cast<CDiffModel &>(m).OnDevice();
        return kDialogOk;
    });
    EXPECT_EQ(AskDeviceOrFile(device), CDiffModel::kChoiceDevice);
    HandlerFactory file([](CVxDialogModel &m) {
        static_cast<CDiffModel &>(m).OnFile();
        return kDialogOk;
    });
    EXPECT_EQ(AskDeviceOrFile(file), CDiffModel::kChoiceFile);
    // File is pressed first so that a choice is already stored; cancelling must still win over it.
    HandlerFactory cancel([](CVxDialogModel &m) {
        static_cast<CDiffModel &>(m).OnFile();
        m.OnCancel();
        return kDialogCancel;
    });
    EXPECT_EQ(AskDeviceOrFile(cancel), CDiffModel::kChoiceCancel);
}

TEST(OperationGuard, ShowsTheFailureThenCleansUp)
{
    // Only a thrown status is shown with its own text. Any other exception gets the caller's text,
    // here that of IDS_FIND_DEVICES_FAILED. bad_alloc shows that text too, yet returns
    // HS_OUT_OF_MEMORY instead of HS_UNKNOWN_ERROR.
    const struct {
        const char *what;
        std::function<void()> operation;
        DWORD status;
        const char *text;
    } cases[] = {
        {"a status", [] { ThrowStatus(HS_TIMEOUT); }, HS_TIMEOUT, "The timeout period has expired."},
        {"anything else", [] { throw std::runtime_error("x"); }, HS_UNKNOWN_ERROR,
         "Unknown error during Find Devices!"},
        {"out of memory", [] { throw std::bad_alloc(); }, HS_OUT_OF_MEMORY, "Unknown error during Find Devices!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, so the comparison proves that exactly one message was
        // shown.
        FakeUIServices ui;
        int cleaned = 0;
        EXPECT_EQ(RunGuarded(ui, IDS_FIND_DEVICES_FAILED, c.operation, [&] { ++cleaned; }), c.status);
        EXPECT_EQ(cleaned, 1);
        EXPECT_EQ(ui.Messages(),
                  (std::vector<RecordedMessage>{{c.text, "Error", MessageIcon::Stop, MessageButtons::Ok}}));
    }
    FakeUIServices ui;
    int cleaned = 0;
    // Cleanup also runs after success; the status is then 0 and no message appears.
    EXPECT_EQ(RunGuarded(ui, IDS_FIND_DEVICES_FAILED, [] {}, [&] { ++cleaned; }), 0u);
    EXPECT_EQ(cleaned, 1);
    EXPECT_TRUE(ui.Messages().empty());
}

namespace {

// Builds a communication record as an array of three variants, indexed from 0: a 16-bit 1, a
// 32-bit 1000 and the string "Fake".
RecordPtr FakeComm()
{
    SAFEARRAY *sa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT v;
    LONG i = 0;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = 1;
    // SafeArrayPutElement stores a copy, so the same variant can be filled again for the next
    // element.
    SafeArrayPutElement(sa, &i, &v);
    v.vt = VT_I4;
    v.lVal = 1000;
    ++i;
    SafeArrayPutElement(sa, &i, &v);
    v.vt = VT_BSTR;
    // The length is in bytes and the text is stored as narrow characters, not widened as
    // SysAllocString would have it.
    v.bstrVal = SysAllocStringByteLen("Fake", 4);
    ++i;
    SafeArrayPutElement(sa, &i, &v);
    // Frees the local string; the array holds its own copy.
    VariantClear(&v);
    return RecordPtr(sa);
}

// Asks the server by name, so it tells whether the object exists there, whatever the C++ wrapper
// says.
bool Known(const char *comm)
{
    HSHandle h = 0;
    return GetHandle(comm, nullptr, nullptr, &h) == 0 && h != 0;
}

} // namespace

TEST(TempServerObject, LivesForItsScopeUnderAReservedName)
{
    // The fake product has to be in place before the server is initialized.
    VxTestInstallFakeProduct();
    ASSERT_EQ(InitializeHSIOServer(nullptr), 0u);
    {
        CTempServerObject comm = CTempServerObject::CommResource("***temp comm***#", FakeComm());
        EXPECT_NE(comm.Handle(), 0u);
        EXPECT_NE(comm.Record(), nullptr);
        EXPECT_TRUE(Known("***temp comm***#"));
        // Moving hands over the server object and leaves the source with handle 0. The object must
        // stay known after the move and go away only when the block ends.
        CTempServerObject moved = std::move(comm);
        EXPECT_EQ(comm.Handle(), 0u);
        EXPECT_TRUE(Known("***temp comm***#"));
    }
    EXPECT_FALSE(Known("***temp comm***#"));

    try {
        // The name lacks the asterisks and the final # of the reserved names above, so it must be
        // refused by an exception. ADD_FAILURE is reached only if nothing was thrown.
        CTempServerObject::CommResource("temp comm", FakeComm());
        ADD_FAILURE() << "a user's name was taken";
    } catch (const CHSStatusError &e) {
        EXPECT_EQ(e.code, DWORD(HS_GENERAL_ERROR));
    }
    try {
        // 12345 is not the handle of a resource. Which status comes back is left open; it only
        // must not be 0, which means success.
        CTempServerObject::Device(12345, "***temp device***#", FakeComm());
        ADD_FAILURE() << "a device on no resource";
    } catch (const CHSStatusError &e) {
        EXPECT_NE(e.code, 0u);
    }
    EXPECT_EQ(TerminateHSIOServer(), 0u);
}
