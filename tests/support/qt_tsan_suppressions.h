// The thread sanitizer's suppressions of a test program that runs Qt
// windows. Include it in one file of such a program only.
#ifndef VX_TESTS_SUPPORT_QT_TSAN_SUPPRESSIONS_H
#define VX_TESTS_SUPPORT_QT_TSAN_SUPPRESSIONS_H

// Qt's own worker threads (fonts, icons) synchronise in code the thread
// sanitizer does not see, as Qt is not built with it.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}

#endif
