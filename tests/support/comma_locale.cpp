/*
 * The constructor tries the installed locales first, then builds one in a temporary folder and
 * points LOCPATH at it. A step that fails returns early with chosen_ still false, which active()
 * reports. The destructor uses folder_ and locpath_set_ to undo just the steps that were reached.
 */
#include "tests/support/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

CommaLocale::CommaLocale()
{
    if (try_installed())
        return;
    char folder[] = "/tmp/zarn_locale_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    folder_ = folder;
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return;
    // The text is copied because setenv may invalidate the pointer from getenv; a null
    // old_locpath_ means the variable was unset before.
    const char* old = std::getenv("LOCPATH");
    old_locpath_.reset(old != nullptr ? new std::string(old) : nullptr);
    locpath_set_ = true;
    setenv("LOCPATH", folder_.c_str(), 1);
    chosen_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    if (locpath_set_) {
        if (old_locpath_)
            setenv("LOCPATH", old_locpath_->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool CommaLocale::try_installed()
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    for (const char* name : names) {
        if (std::setlocale(LC_NUMERIC, name))
            return chosen_ = true;
    }
    return false;
}
