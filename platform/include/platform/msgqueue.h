/* Window and thread message queues of our own, with the Win32 names that
 * message completions and their receivers use.
 *
 * Every thread has at most one queue. It is made on the thread's first call
 * of VxEnsureThreadQueue, VxCreateMessageWindow, PeekMessageA, GetMessageA or
 * VxWaitMessage, and freed when the thread ends; the thread's windows end
 * with it. A window is a handle of our own registry, not a pointer: a handle
 * that was destroyed stays invalid and is never given out again.
 *
 * Thread ids are the kernel's (gettid()). Message times are milliseconds of
 * the monotonic clock, truncated to 32 bits.
 *
 * A queue holds at most VX_MSGQUEUE_LIMIT messages; a post beyond that fails,
 * so a receiver that stopped reading cannot exhaust memory.
 *
 * All functions are thread-safe. */
#ifndef VX_PLATFORM_MSGQUEUE_H
#define VX_PLATFORM_MSGQUEUE_H

#include "platform/wintypes.h"

typedef struct tagMSG {
    HWND hwnd; /* NULL for a thread message */
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
} MSG;

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define WM_NULL 0x0000u
#define WM_QUIT 0x0012u
#define WM_USER 0x0400u

#define VX_MSGQUEUE_LIMIT 10000u

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

VX_EXTERN_C_BEGIN

/* Makes the calling thread's queue if it has none. FALSE only when memory
 * ran out. */
VX_EXPORT BOOL VxEnsureThreadQueue(void);

/* A new window owned by the calling thread: what is posted to it lands in
 * that thread's queue. NULL when memory ran out. */
VX_EXPORT HWND VxCreateMessageWindow(void);

/* Only the owner thread destroys a window; messages still queued for it are
 * dropped. FALSE for a handle that is not a window of the calling thread. */
VX_EXPORT BOOL VxDestroyMessageWindow(HWND hwnd);

VX_EXPORT BOOL IsWindow(HWND hwnd);

/* Posts to the queue of the window's owner thread. hwnd NULL posts a thread
 * message to the calling thread. FALSE for a handle that is not a window and
 * when the queue is full. */
VX_EXPORT BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/* Posts a thread message (hwnd NULL). FALSE when that thread has no queue or
 * its queue is full. */
VX_EXPORT BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

/* Filters, as in Win32: hwnd NULL takes every message of the calling
 * thread's queue, a window only that window's messages, (HWND)-1 only thread
 * messages. min and max both 0 take every message number, else those from
 * min to max inclusive. Messages come out in the order they were posted.
 *
 * GetMessageA waits without limit for a matching message and removes it:
 * TRUE, or FALSE when it is WM_QUIT; -1 when msg is NULL or hwnd is not a
 * window of the calling thread (it would wait forever). */
VX_EXPORT BOOL GetMessageA(MSG *msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);

/* Does not wait: TRUE and the first matching message (removed with
 * PM_REMOVE, left in place with PM_NOREMOVE), or FALSE when none matches,
 * msg is NULL or hwnd is not a window of the calling thread. */
VX_EXPORT BOOL PeekMessageA(MSG *msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax,
                            UINT removeMsg);

/* Waits until the calling thread's queue holds any message (at once when it
 * already does): TRUE, or FALSE when timeoutMs passed first. INFINITE waits
 * without limit. */
VX_EXPORT BOOL VxWaitMessage(DWORD timeoutMs);

VX_EXTERN_C_END

#endif
