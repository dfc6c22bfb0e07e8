// The program's format templates: the file-name prompts, the results file's header and
// lines, and the console warnings. Each is parsed and checked against its items when the
// program compiles. The A5 fields show the first grid::name_shown bytes of a point's name.
#pragma once

#include "textio/format.hpp"

namespace ploskvin::run::templates {

// File dialog: an empty record, then the prompt.
inline constexpr textio::TemplateText points_prompt{"(/,'  Podaj ime in podaljsek VHODNE datoteke:  ')"};
inline constexpr textio::TemplateText results_prompt{"(/,'  Podaj ime in podaljsek IZHODNE datoteke:  ')"};

// Results file: the header and an empty record.
inline constexpr textio::TemplateText results_header{
    "(2X,'Tocka',6x,'Fi',8x,'Lamdba',8x,'N',2x,                  'Interpolacija',/)"};
// name, latitude, longitude, N, method tag
inline constexpr textio::TemplateText result_record{"(2X,A5,2X,2f11.6,f10.4,5X,A2)"};
// name, latitude, longitude
inline constexpr textio::TemplateText outside_record{
    "(2X,A5,2X,2F11.6,2X,'Tocka zunaj grida - interpolacija',    ' ni mozna')"};

// Console warnings: name, latitude, longitude.
inline constexpr textio::TemplateText outside_warning{
    "(2X,A5,2X,2F8.3,' --> Tocka zunaj grida - ',                'interpolacija ni mozna!')"};
inline constexpr textio::TemplateText spline_warning{
    "(2X,A5,1X,2F7.3,' --> Spline interpolacija nemogoca - ',    /,"
    "'  tocka prevec blizu grida - gre bilinearna')"};

}  // namespace ploskvin::run::templates
