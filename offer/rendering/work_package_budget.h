// The price of an offer in person-days ("htp", henkilötyöpäivä) at one
// average day rate: the effort estimate of each work package from what its
// texts mention, the budget rows scaled down to a price target or the
// tender's price cap, the offer's total, the sentence about the cap, the
// paragraphs that may follow the fixed price block, and the budget table of
// the price chapter.
//
// Money rule: every amount is kept in whole euro cents and every effort in
// whole tenths of a person-day; a tenth of a day costs AVERAGE_DAY_RATE_EUR
// / 10 = 95 €. Unscaled rows are whole days. Scaled rows split the target's
// whole tenths by largest remainder (exact integer fractions; ties to the
// row with more raw days, then to the earlier row), so the rows always add
// up exactly to the total shown, and that total never exceeds the target
// (except that the smallest budget is one tenth of a day). A target or cap
// that is missing, zero, negative or not a finite number is no target.
//
// Everything is a pure function of the offer payload except the table
// writer; the rows are recomputed on each call and are the same for the
// same payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/composition/work_package_section_fields.h"
#include "offer/rendering/docx_document.h"
#include "offer/sources/json_io.h"

namespace quor {

inline constexpr int HTP_TENTH_PRICE_CENTS = 9500;  // a tenth of a person-day
inline constexpr int MIN_WORK_PACKAGE_HTP = 6;
inline constexpr int MAX_WORK_PACKAGE_HTP = 32;

// Which kinds of work a package's texts mention (each 0 or 1).
struct WorkPackageEffortMarkers {
  int kickoff = 0;
  int survey = 0;
  int interviews = 0;
  int sampling = 0;
  int analysis = 0;
  int workshop = 0;
  int reporting = 0;
  int recommendations = 0;
  int multi_group = 0;
  friend bool operator==(const WorkPackageEffortMarkers&, const WorkPackageEffortMarkers&) = default;
};
WorkPackageEffortMarkers work_package_effort_markers(std::string_view text);

// Whole person-days of one package (6 to 32), or the number a value that
// begins "N htp" states. The title and fields are read from the payload's
// work-package section at package_index when not given.
int estimate_work_package_htp(std::string_view value, const Json& payload, int package_index,
                              const std::optional<std::string>& title = std::nullopt,
                              const std::optional<WorkPackageFields>& fields = std::nullopt);

struct RawBudgetRow {
  std::string title;
  int htp = 0;  // whole person-days
};
struct BudgetRow {
  std::string title;
  std::int64_t htp_tenths = 0;    // person-days x 10
  std::int64_t amount_cents = 0;  // htp_tenths x 9 500
  double htp() const { return static_cast<double>(htp_tenths) / 10.0; }
  double amount() const { return static_cast<double>(amount_cents) / 100.0; }
};
// Display texts of a row: title, person-days ("8,7"), amount ("8 265 €").
struct BudgetRowText {
  std::string title;
  std::string htp;
  std::string amount;
};

// One row per work-package section, in payload order.
std::vector<RawBudgetRow> raw_budget_rows_for_payload(const Json& payload);
// The price target: the smaller of the pricing target and the cap amount,
// whichever is positive; null without one.
std::optional<double> budget_target_amount(const Json& payload);
// The raw rows, scaled down to the target when their price exceeds it.
std::vector<BudgetRow> scale_budget_rows(const std::vector<RawBudgetRow>& rows, std::optional<double> target);
std::vector<BudgetRow> budget_row_values_for_payload(const Json& payload);
std::vector<BudgetRowText> budget_rows_for_payload(const Json& payload);

// Person-days of the budget row of the package: the row at package_index
// when its title is the package's, else the row with that title, else the
// row at package_index; null without one.
std::optional<double> scaled_work_package_htp(const Json& payload, int package_index, std::string_view title);

// Euros of whole person-days: the whole part (at least 0) x 950.
double compute_price_from_htp(double htp);
// "12" for a whole number, else one decimal with a comma ("8,7").
std::string format_htp_amount(double htp);

// The first euro amount stated in the pricing placeholders, the price
// chapter's paragraphs or the brief's submission requirements.
std::optional<double> extract_total_price_amount(const Json& payload);
// The raw rows' price; without rows the stated total.
std::optional<double> calculated_total_price_amount(const Json& payload);
// The total the offer shows: the sum of the budget rows; without rows the
// target, cap or stated total (the smallest that exists).
std::optional<double> effective_total_price_amount(const Json& payload);

// The sentence naming the tender's cap, in the document language; empty
// without a cap.
std::string pricing_cap_note(const Json& payload);

// The price chapter's own paragraphs that may follow the fixed price block:
// none about procedure, totals, rates or any amount in euros.
std::vector<std::string> filter_price_section_paragraphs(const std::vector<std::string>& paragraphs);

// The budget table ("Työpaketti", "htp", "Budjetti") before anchor; nothing
// without rows.
void render_budget_table(DocxDocument& doc, pugi::xml_node anchor, const Json& payload, const std::string& style_name);

}  // namespace quor
