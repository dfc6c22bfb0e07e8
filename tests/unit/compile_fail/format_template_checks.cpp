// Format templates are checked when the program compiles. Compiled as it stands,
// this file must build; with one of the BAD_* macros defined it must not, and the
// compiler's message must name the reason.
#include <string>
#include <string_view>

#include "textio/format.hpp"

namespace {

void write_result(std::string& record) {
    auto sink = [](std::string_view) {};
    const std::string_view name("T1    ");
#if defined(BAD_TEMPLATE)
    // A comma is missing after 2X.
    ploskvin::textio::format_template<"(2X A5,2X,2f11.6,f10.4,5X,A2)">(sink, record, name, 46.05, 14.51, 47.1,
                                                                      std::string_view(" S"));
#elif defined(BAD_ITEM_COUNT)
    // The method tag is missing.
    ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(sink, record, name, 46.05, 14.51, 47.1);
#elif defined(BAD_ITEM_KIND)
    // Latitude and name are swapped.
    ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(sink, record, 46.05, name, 14.51, 47.1,
                                                                      std::string_view(" S"));
#else
    ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(sink, record, name, 46.05, 14.51, 47.1,
                                                                      std::string_view(" S"));
#endif
}

}  // namespace

int main() {
    std::string record;
    write_result(record);
}
