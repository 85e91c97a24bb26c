// The entry points through which the supervisory host drives the class.
#include <cstring>
#include <new>

#include "alarms.h"
#include "block_state.h"
#include "contract.h"
#include "dialog/block_dialog_model.h"
#include "dialog/block_dialog_qt.h"
#include "link/port_link.h"
#include "members.h"
#include "module.h"
#include "osworks.h"
#include "poll/poll_engine.h"
#include "string_table.h"

using namespace varnx;

namespace {

constexpr uint32_t kClassMagic = 0x1A2B3C4D;

// Lives in static storage, so the pointer GetOstrelClassInfo hands out stays valid as long as the
// library is loaded. The first field carries the structure's own size, taken with sizeof so that
// it follows any change of the type.
const ClassInfo kClassInfo = {sizeof(ClassInfo), "Varnex", {6, 48, 6, 48}, {}};

// Loads not yet matched by a free, counted for the whole library: only the step from 0 to 1 and
// the step back to 0 touch the alarm area.
int g_loads = 0;

// Binds the host's services, then runs body; nothing thrown leaves the
// plug-in.
template <class R, class F> R Guard(R failed, F body) noexcept
{
    try {
        // Comes before body because the slots behind Host() are null until they are bound. The
        // binding itself is done once; later calls only read its result.
        if (!BindServices())
            return failed;
        return body();
    } catch (...) {
        return failed;
    }
}

// Runs while the loader brings the library in, before the host can call an export, so the handle
// is already kept when the first entry point runs.
__attribute__((constructor)) void LibraryEntry() { KeepModuleHandle(); }

} // namespace

#define VARNX_EXPORT extern "C" __attribute__((visibility("default")))

VARNX_EXPORT uint32_t GetOstrelClassInfo(int32_t *flag, void **info)
{
    return Guard<uint32_t>(0, [&]() -> uint32_t {
        if (flag)
            *flag = Host().edition() == 7 ? 0 : 1;
        if (info)
            *info = const_cast<ClassInfo *>(&kClassInfo);
        return kClassMagic;
    });
}

VARNX_EXPORT int32_t LoadClass(void *)
{
    return Guard<int32_t>(0, [] {
        if (g_loads++ == 0)
            Host().addAlarmArea(kAlarmArea);
        return 1;
    });
}

VARNX_EXPORT int32_t FreeClass(void *)
{
    return Guard<int32_t>(0, [] {
        // The test for a positive count keeps a surplus free from driving it below zero, which
        // would make a later first load miss adding the area.
        if (g_loads > 0 && --g_loads == 0)
            Host().removeAlarmArea(kAlarmArea);
        return 1;
    });
}

VARNX_EXPORT int32_t CreateBlock(void *block, void *)
{
    return Guard<int32_t>(0, [&] { return RunBlockDialog(BlockDialogMode::Create, nullptr, block); });
}

VARNX_EXPORT int32_t ReviseBlock(void *oldBlock, void *newBlock)
{
    return Guard<int32_t>(0, [&] { return RunBlockDialog(BlockDialogMode::Revise, oldBlock, newBlock); });
}

// The window is the dialog model the view or a test drives.
VARNX_EXPORT intptr_t CreateVarnxProc(void *window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return Guard<intptr_t>(0, [&]() -> intptr_t {
        if (!window)
            return 0;
        return static_cast<CBlockDialogModel *>(window)->Proc(message, wParam, lParam);
    });
}

VARNX_EXPORT int32_t Deserialize(void *block, void *)
{
    return Guard<int32_t>(0, [&] { return block && SetUpBlock(block) ? 1 : 0; });
}

VARNX_EXPORT int32_t NotifyRestoreState(void *) { return 1; }
VARNX_EXPORT int32_t ValidateParams(void *) { return 1; }

VARNX_EXPORT int32_t Initialize(void *block)
{
    return Guard<int32_t>(0, [&] {
        // A block without state posts nothing and still gets 1. The communication flag goes out as
        // 0xFFFF when set and 0 when clear, so a value is posted in both cases.
        if (BlockState *state = StateOf(block)) {
            PostLogical(block, 0, kCodeCommFail, state->flags & kCommFailed ? 0xFFFF : 0);
            PostLogical(block, 0, kCodeUpdate, 0);
        }
        return 1;
    });
}

VARNX_EXPORT uint32_t EnumerateMembers(void *, int32_t *cursor, char *text, int32_t length)
{
    return Guard<uint32_t>(0, [&]() -> uint32_t {
        if (!cursor)
            return 0;
        const auto table = MemberTable();
        // Passes over rows that can be parsed but are not listed. With the cursor at 2 the two
        // mask rows are skipped, row 4 is copied as "AI000.00 - AI255.15" and the cursor is left
        // at 5; at 10 the table is used up and the call returns 0.
        while (*cursor >= 0 && size_t(*cursor) < table.size() && !*table[size_t(*cursor)].listText)
            ++*cursor;
        if (*cursor < 0 || size_t(*cursor) >= table.size())
            return 0;
        const MemberType &row = table[size_t(*cursor)];
        if (text && length > 0) {
            // Leaves room for the closing zero: a length of 6 takes 5 characters.
            const size_t n = std::min(std::strlen(row.listText), size_t(length) - 1);
            std::memcpy(text, row.listText, n);
            text[n] = 0;
        }
        ++*cursor;
        return row.typeWord;
    });
}

VARNX_EXPORT uint32_t ValidateMember(void *, const char *name, uint32_t *out)
{
    return Guard<uint32_t>(kInvalidMember, [&]() -> uint32_t {
        const auto m = ParseMemberName(name);
        if (!m)
            return kInvalidMember;
        // Two words are written, so out must have room for both. An invalid name has already
        // returned and leaves them as they were.
        if (out) {
            out[0] = m->id;
            out[1] = m->code;
        }
        return m->typeWord;
    });
}

VARNX_EXPORT int32_t UpdateMemberStatus(void *block, uint32_t status, void *, uint32_t code)
{
    return Guard<int32_t>(0, [&] {
        BlockState *state = StateOf(block);
        if (!state)
            return 1;
        // Changes one flag and leaves the others, so a status can both set and drop the use of a
        // member.
        const auto set = [&](uint32_t bit, bool on) { state->flags = on ? state->flags | bit : state->flags & ~bit; };
        switch (code) {
        case kCodeAI: case kCodeAO: case kCodeDO: case kCodeDI: case kCodeMDO: case kCodeMDI:
            // Only marks the lists; nothing is rebuilt inside this call. The flag is set whatever
            // status holds, so a member going out of use counts as a change too.
            state->flags |= kListsRebuild;
            break;
        case kCodeUpdate:
            set(kUpdateUsed, status & 0x20);
            break;
        case kCodeCommFail:
            set(kCommFailUsed, status & 0x20);
            break;
        default:
            break;
        }
        return 1;
    });
}

VARNX_EXPORT int32_t ReceiveDatagram(void *block, const ValueRecord *value)
{
    return Guard<int32_t>(0, [&] {
        if (BlockState *state = StateOf(block); state && value)
            PollDatagram(*state, *value);
        return 1;
    });
}

VARNX_EXPORT int32_t CommPortFunc(void *block, int32_t, int32_t event, const uint8_t *data, int32_t length)
{
    return Guard<int32_t>(0, [&] {
        BlockState *state = StateOf(block);
        // An event for a block with no state or no link is dropped with 0, the same value
        // LinkPortEvent returns.
        return state && state->link ? LinkPortEvent(*state->link, event, data, length) : 0;
    });
}

VARNX_EXPORT int32_t FreeBlock(void *block)
{
    return Guard<int32_t>(0, [&] {
        FreeBlockState(block);
        return 1;
    });
}

// Stands in for the resource section: the string of id into buffer (at most
// size - 1 bytes and a zero); its length, 0 when there is none.
VARNX_EXPORT int32_t VarnxLoadString(uint32_t id, char *buffer, int32_t size)
{
    // Catches for itself instead of going through Guard, so this entry does not bind the host's
    // services first.
    try {
        const auto text = Strings().Find(id);
        if (!text || !buffer || size <= 0)
            return 0;
        const size_t n = std::min(text->size(), size_t(size) - 1);
        std::memcpy(buffer, text->data(), n);
        buffer[n] = 0;
        return int32_t(n);
    } catch (...) {
        return 0;
    }
}
