// Module descriptions for the status text tests: the checked-in fixture
// files, and small modules written as misgen descriptions.
#ifndef VX_TESTS_SERIAL_MODULE_FIXTURES_H
#define VX_TESTS_SERIAL_MODULE_FIXTURES_H

#include <memory>
#include <string>

#include "mis/module.h"

// A fixture of tests/data/mis, read from its file.
std::shared_ptr<CModule> FixtureModule(const std::string &file);
// A module from misgen description text.
std::shared_ptr<CModule> DescribedModule(const std::string &description);
// Enters a module in the module map under its type id.
void EnterModule(const std::shared_ptr<CModule> &module);

#endif
