/* Test-only entries of libvarnex-test.so: a scripted dialog factory. The
 * window rule stays the real one (the dialog library's, on whatever display
 * the test names); the dialogs themselves end as the plan says, and every
 * message, help request and wait cursor goes to a recording fake. */
#ifndef VX_TEST_SCRIPTED_DIALOGS_H
#define VX_TEST_SCRIPTED_DIALOGS_H

#include <hsqapi.h>

VX_EXTERN_C_BEGIN

enum VxTestDialogEnd {
    VXTEST_DIALOG_OK = 1,       /* set the fields, then OK */
    VXTEST_DIALOG_CANCEL = 2,   /* set the fields, then Cancel */
    VXTEST_DIALOG_BAD_ALLOC = 3, /* throw std::bad_alloc */
    VXTEST_DIALOG_STATUS = 4,   /* throw the plan's status */
    VXTEST_DIALOG_OTHER = 5,    /* throw something that is neither */
    VXTEST_DIALOG_QT = 6        /* run the real Qt dialog, playing the script on it */
};

/* Puts the scripted factory in force (ending with OK until planned otherwise). */
VX_EXPORT void VxTestInstallDialogFactory(void);
/* How the dialogs run from now on end. fields: "<control id>=<text>" lines,
 * set as if typed; script: the actions of a Qt run (ui/dialog_runner.h). */
VX_EXPORT void VxTestDialogPlan(int end, const char *fields, const char *script, DWORD status);
/* Dialogs run so far, and the template id of the last one. */
VX_EXPORT DWORD VxTestDialogRuns(void);
VX_EXPORT DWORD VxTestDialogLastTemplate(void);
/* Called inside every run, while its window scope is open. */
VX_EXPORT void VxTestOnDialogRun(void (*callback)(void *context), void *context);
/* The messages shown so far, one "caption|text" line each, into out (cut to
 * size with its zero); returns the full length. */
VX_EXPORT DWORD VxTestDialogMessages(char *out, DWORD size);
/* The help requests so far, one "file|context id|command" line each. */
VX_EXPORT DWORD VxTestDialogHelp(char *out, DWORD size);
/* Asks the device-or-file question through the factory in force, in a
 * window scope of its own: 0 and the choice, or the status. */
VX_EXPORT DWORD VxTestAskDeviceOrFile(int32_t *choice);

VX_EXTERN_C_END

#endif
