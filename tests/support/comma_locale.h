#ifndef ZARN_TESTS_SUPPORT_COMMA_LOCALE_H
#define ZARN_TESTS_SUPPORT_COMMA_LOCALE_H

#include <memory>
#include <string>

// Sets LC_NUMERIC to a locale whose decimal separator is a comma while it
// lives ("C" again afterwards). Machines often have none installed; then
// one is compiled into a private folder with localedef (from the locale
// sources) and found through LOCPATH.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True while LC_NUMERIC is set to it.
    bool active() const { return chosen_; }

private:
    bool try_installed();

    std::string folder_;
    std::unique_ptr<std::string> old_locpath_;
    bool locpath_set_ = false;
    bool chosen_ = false;
};

#endif
