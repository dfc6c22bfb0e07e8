// Latitudes and longitudes as surveyors' spreadsheets and field software write them:
// decimal degrees (with a decimal point or comma) and degrees, minutes and seconds with
// symbols (46°03'04.5"), blanks (46 03 04.5), dashes (46-03-04.5) or colons (46:03:04.5).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace ploskvin::prep::exports {

// Beyond this many degrees a coordinate is no latitude or longitude: plane coordinates in
// metres (the national grid's eastings and northings run in the hundreds of thousands).
inline constexpr double largest_degrees = 360;

// True when both coordinates lie beyond `largest_degrees`, as eastings and northings do
// (infinities too; a NaN never does).
inline bool looks_like_plane(double lat, double lon) {
    return std::abs(lat) > largest_degrees && std::abs(lon) > largest_degrees;
}

// What stands in the way of a text being an angle, when the angle's reading can tell; the
// commands word it.
enum class AngleFault {
    none,           // no angle in the forms read here, and nothing more to tell
    letter_s,       // the hemisphere letter S: south in English, north (sever) in Slovenian
    out_of_range,   // a number too large or too small to read as degrees, minutes or seconds
    sixty_or_more,  // minutes or seconds of 60 or more
};

struct Angle {
    double degrees = 0;
    bool from_minutes = false;  // written in degrees and minutes (and seconds)
    bool decimal_comma = false; // a comma stood for the decimal point
    char hemisphere = 0;        // 'N', 'E' or 'W' when a hemisphere letter was read, else 0
    std::string decimal_text;   // the decimal-degree text to write: as given when it was
                                // decimal degrees, else to 1e-9 degree (0.1 mm)
};

// `text` in UTF-8. A comma counts as a decimal mark only when `comma_is_decimal`. A hemisphere
// letter N, E or W may stand before or after the angle (W makes it negative); S is refused,
// since it stands for south in English and for north (sever) in Slovenian. Minutes and
// seconds must be below 60, and the parts before them whole numbers. Empty when the text is
// no angle in these forms; `fault` then tells what stands in the way (AngleFault::none when
// nothing more is to be told).
std::optional<Angle> parse_angle(std::string_view text, bool comma_is_decimal, AngleFault* fault = nullptr);

// True when `text` holds a degree, minute or second symbol (°, º, ˚, ′, ″, ’, ”) or an
// apostrophe or double quote directly after a digit.
bool has_angle_symbols(std::string_view text);

// `text` without the blanks and tabs before and after it.
std::string trimmed(std::string_view text);

// Decimal degrees to 1e-9 degree (0.1 mm), without the zeros at the end ("46.0511").
std::string degrees_text(double degrees);

}  // namespace ploskvin::prep::exports
