// Format templates are checked when the program compiles. Compiled as it stands,
// this file must build; with one of the BAD_* macros defined it must not, and the
// compiler's message must name the reason.
#include <cstddef>
#include <string>
#include <string_view>

#include "textio/format.hpp"

namespace {

// Takes the records into a buffer of its own and drops them.
struct DropRecords {
    std::string room;
    char* space(std::size_t bytes) {
        room.resize(bytes);
        return room.data();
    }
    void operator()(std::string_view) {}
};

void write_result() {
    DropRecords sink;
    const std::string_view name("T1    ");
#if defined(BAD_TEMPLATE)
    // A comma is missing after 2X.
    ploskvin::textio::format_template<"(2X A5,2X,2f11.6,f10.4,5X,A2)">(sink, name, 46.05, 14.51, 47.1,
                                                                      std::string_view(" S"));
#elif defined(BAD_ITEM_COUNT)
    // The method tag is missing.
    ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(sink, name, 46.05, 14.51, 47.1);
#elif defined(BAD_ITEM_KIND)
    // Latitude and name are swapped.
    ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(sink, 46.05, name, 14.51, 47.1,
                                                                      std::string_view(" S"));
#else
    ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(sink, name, 46.05, 14.51, 47.1,
                                                                      std::string_view(" S"));
#endif
}

}  // namespace

int main() { write_result(); }
