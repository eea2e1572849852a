// The API descriptions (docs/openapi.json, docs/stylizer_openapi.json)
// against the code: every route of each router is documented and every
// documented operation is a route, both services serve their description,
// the descriptions are valid JSON Schema 2020-12 throughout (checked with
// python3-jsonschema), and the answer checker that every integration test
// runs refuses the faults it is there to catch.
#include <unistd.h>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "offer/frame/http_handler.h"
#include "offer/sources/unicode.h"
#include "stylizer/http_api.h"
#include "tests/integration/offer_service_process.h"
#include "tests/integration/stylizer_service_process.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Both helpers load the description files from the source tree, so the checks below compare
// routers and served answers with those files themselves.
const test::OpenApiDocument& offer_description() {
  return test::OpenApiDocument::load(fs::path(QUOR_SOURCE_DIR) / "docs/openapi.json");
}
const test::OpenApiDocument& stylizer_description() {
  return test::OpenApiDocument::load(fs::path(QUOR_SOURCE_DIR) / "docs/stylizer_openapi.json");
}

// These are the eight operation keys an OpenAPI path item can hold; the reverse check looks for
// each of them on every documented path.
const char* const kMethods[] = {"get", "post", "put", "delete", "patch", "head", "options", "trace"};

// Routes and documented operations agree both ways. A route on any path
// ("*") is documented on every path and among the unrouted answers.
void expect_routes_documented(const std::vector<ApiRoute>& routes, const test::OpenApiDocument& description) {
  const Json& doc = description.json();
  // ASSERT_TRUE leaves this helper at once when the description is not an object, before any
  // lookup into it.
  ASSERT_TRUE(doc.is_object());
  std::set<std::pair<std::string, std::string>> routed;
  for (const ApiRoute& route : routes) {
    // The route method is lowered because the description keys its operations by lowercase method
    // names.
    std::string method = to_lower(route.method);
    std::string path(route.path);
    // A wildcard route stands for every path. It is checked against each documented path item and
    // x-unrouted-responses instead of being added to the routed set.
    if (path == "*") {
      for (const auto& [documented, item] : doc["paths"].items()) {
        EXPECT_TRUE(item.contains(method)) << route.method << " is not documented on " << documented;
      }
      EXPECT_TRUE(doc["x-unrouted-responses"].contains(method)) << route.method << " on other paths";
      continue;
    }
    // Exact routes are collected here for the reverse check below, which looks each documented
    // operation up in this set.
    routed.insert({method, path});
    EXPECT_NE(description.operation(method, path), nullptr) << route.method << " " << path << " is not documented";
  }
  for (const auto& [path, item] : doc["paths"].items()) {
    for (const char* method : kMethods) {
      // Documented OPTIONS operations need no route of their own in this check.
      if (!item.contains(method) || std::string(method) == "options") continue;
      EXPECT_TRUE(routed.count({method, path})) << method << " " << path << " is documented but not routed";
    }
  }
}

TEST(ApiDescription, EveryRouteOfBothServicesIsDocumented) {
  std::vector<ApiRoute> offer = offer_api_routes();
  // Lower bounds on the route counts keep an empty route list from passing both loops without
  // checking anything.
  EXPECT_GE(offer.size(), 21u);
  expect_routes_documented(offer, offer_description());
  std::vector<ApiRoute> stylizer = stylizer_api_routes();
  EXPECT_GE(stylizer.size(), 5u);
  expect_routes_documented(stylizer, stylizer_description());
}

TEST(ApiDescription, TheEmbeddedDocumentsAreTheFiles) {
  // parse_json gives an optional; value_or(nullptr) turns a failed parse into a null, which does
  // not equal the loaded object.
  EXPECT_EQ(parse_json(offer_openapi_document()).value_or(nullptr), offer_description().json());
  EXPECT_EQ(parse_json(stylizer_openapi_document()).value_or(nullptr), stylizer_description().json());
}

TEST(ApiDescription, BothServicesServeTheirDescription) {
  // The process id keeps parallel test processes apart, and the folder is emptied first in case an
  // earlier run left it behind.
  fs::path root = fs::temp_directory_path() / ("quor_api_description_" + std::to_string(::getpid()));
  fs::remove_all(root);
  {
    // Both services live in this block, so their destructors run before the folder is removed at
    // the end.
    OfferServiceProcess offer(root / "offer");
    ASSERT_TRUE(offer.start()) << offer.start_line();
    auto r = offer.client().Get("/openapi.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(body_of(r), offer_description().json());
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    // A point in a route is literal.
    EXPECT_EQ(offer.client().Get("/openapiXjson")->status, 404);

    StylizerServiceProcess stylizer(root / "stylizer");
    ASSERT_TRUE(stylizer.start()) << stylizer.start_line();
    auto s = stylizer.client().Get("/openapi.json");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, 200);
    EXPECT_EQ(body_of(s), stylizer_description().json());
    // Other GETs are still not answered.
    EXPECT_EQ(stylizer.client().Get("/health")->status, 501);
  }
  fs::remove_all(root);
}

// The interpreter that has the jsonschema module ("" when none).
std::string python_with_jsonschema() {
  // /usr/bin/python3 is tried before the python3 on PATH. A zero status from std::system means the
  // import ran without error, and all output is discarded.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    if (std::system((std::string(candidate) + " -c 'import jsonschema' >/dev/null 2>&1").c_str()) == 0) {
      return candidate;
    }
  }
  return "";
}

TEST(ApiDescription, DescriptionsAreValidForJsonSchema) {
  std::string python = python_with_jsonschema();
  // Without the module the test is skipped instead of failed.
  if (python.empty()) GTEST_SKIP() << "python3-jsonschema is not installed (scripts/install_deps.sh installs it)";
  std::string command = python + " '" + QUOR_SOURCE_DIR + "/scripts/check_openapi.py' '" + QUOR_SOURCE_DIR +
                        "/docs/openapi.json' '" + QUOR_SOURCE_DIR + "/docs/stylizer_openapi.json'";
  // The script gets both description files as arguments; a nonzero exit status fails the test and
  // prints the command.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// This builds a JSON answer the way the checker sees one. With cors false the three CORS headers
// are left out, which the "missing CORS" case needs in order to be refused.
httplib::Response answer(int status, const std::string& body, bool cors = true) {
  httplib::Response res;
  res.status = status;
  res.body = body;
  res.set_header("Content-Type", "application/json");
  if (cors) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type, X-OpenAI-Key");
  }
  return res;
}

// This is a queued run record. Each case below changes at most one field of it, then wraps it in a
// status body.
const char* const kState =
    R"({"run_id": "run_1", "status": "queued", "stage": "queued", "progress": 1,
        "created_at": "2025-01-31T12:25:01.123456+00:00", "updated_at": "2025-01-31T12:25:01.123456+00:00",
        "cancel_requested": false, "result_ready": false, "warning_count": 0, "fallback_detected": false,
        "error": null})";

// This wraps a run record in the body of a run status answer, with no last event.
std::string status_body(const std::string& state) {
  return R"({"ok": true, "run": )" + state + R"(, "last_event": null})";
}

// The checker that guards every integration test must refuse what the
// description does not allow.
TEST(ApiDescription, TheAnswerCheckerRefusesUndocumentedAnswers) {
  const test::OpenApiDocument& offer = offer_description();
  std::string undocumented_field = kState;
  // The last '}' of kState closes the run record, so the extra field lands inside the run rather
  // than in the outer body.
  undocumented_field.insert(undocumented_field.rfind('}'), R"(, "secret": 1)");
  // Each variant swaps one value by plain text replacement; the checker must refuse 101 as
  // progress and "paused" as a status.
  std::string bad_progress = replace_all(kState, R"("progress": 1)", R"("progress": 101)");
  std::string bad_status = replace_all(kState, R"("status": "queued")", R"("status": "paused")");
  // The query string in the first target must not stop the path from matching. On the run route a
  // 404 must carry run_not_found, while not_found is accepted where no route matches. A preflight
  // must be 204 with an empty body. An export answer must carry work_plan_page_validation.
  struct Case {
    const char* what;
    const char* method;
    std::string target;
    httplib::Response res;
    bool conforms;
  } cases[] = {
      {"status", "GET", "/v2/runs/run_1?x=1", answer(200, status_body(kState)), true},
      {"undocumented field", "GET", "/v2/runs/run_1", answer(200, status_body(undocumented_field)), false},
      {"progress out of range", "GET", "/v2/runs/run_1", answer(200, status_body(bad_progress)), false},
      {"unknown status", "GET", "/v2/runs/run_1", answer(200, status_body(bad_status)), false},
      {"missing CORS", "GET", "/v2/runs/run_1", answer(200, status_body(kState), false), false},
      {"undocumented status", "GET", "/v2/runs/run_1", answer(418, R"({"ok": false, "error": "teapot"})"), false},
      {"not JSON", "GET", "/health/live", answer(200, "alive"), false},
      {"wrong error code", "GET", "/v2/runs/run_1", answer(404, R"({"ok": false, "error": "not_found"})"), false},
      {"run not found", "GET", "/v2/runs/run_1", answer(404, R"({"ok": false, "error": "run_not_found"})"), true},
      {"unrouted path", "GET", "/v2/runs/run_1/extra", answer(404, R"({"ok": false, "error": "not_found"})"), true},
      {"a run id that is none", "GET", "/v2/runs/abc", answer(404, R"({"ok": false, "error": "not_found"})"), true},
      {"unrouted method", "PUT", "/v2/runs", answer(501, R"({"ok": false, "error": "not_implemented"})"), true},
      {"preflight", "OPTIONS", "/anything", answer(204, ""), true},
      {"preflight with a body", "OPTIONS", "/v2/runs", answer(204, "{}"), false},
      {"export answer grows", "POST", "/v2/runs/run_1/export-docx",
       answer(200, R"({"ok": true, "run_id": "run_1", "docx_path": "/x/a.docx", "default_file_name": "a.docx",
                      "template_used": "tarjouspohja_v1", "cover_png_path": "/x/cover.png",
                      "work_plan_page_validation": {"status": "ok", "page_limit": 8, "chapter_page_count": 5,
                                                    "layout_mode": "compact"}})"),
       true},
      {"export without the page record", "POST", "/v2/runs/run_1/export-docx",
       answer(200, R"({"ok": true, "run_id": "run_1", "docx_path": "/x/a.docx", "default_file_name": "a.docx",
                      "template_used": "tarjouspohja_v1"})"),
       false},
  };
  for (const Case& k : cases) {
    // check_answer returns the problems it found; an empty list means the answer conforms, and the
    // first problem is printed when a case goes the wrong way.
    std::vector<std::string> problems = offer.check_answer(k.method, k.target, k.res);
    EXPECT_EQ(problems.empty(), k.conforms) << k.what << ": " << (problems.empty() ? "" : problems.front());
  }

  // A keyword the checker cannot check is reported, never passed over.
  EXPECT_FALSE(offer.check_value(Json{{"uniqueItems", true}}, Json::array()).empty());
  // Integers are whole numbers; oneOf wants exactly one match.
  EXPECT_TRUE(offer.check_value(Json{{"type", "integer"}}, Json(3.0)).empty());
  // 3.0 counts as an integer by value, while 3.5 is refused.
  EXPECT_FALSE(offer.check_value(Json{{"type", "integer"}}, Json(3.5)).empty());
  Json one_of = {{"oneOf", Json::array({Json{{"type", "number"}}, Json{{"type", "integer"}}})}};
  // 3 matches both the number and the integer branch, so oneOf refuses it; 3.5 matches only number
  // and passes.
  EXPECT_FALSE(offer.check_value(one_of, Json(3)).empty());
  EXPECT_TRUE(offer.check_value(one_of, Json(3.5)).empty());

  // The stylizer's 501 carries no body and no CORS headers.
  httplib::Response bare;
  // The response is left with no body and no headers, the form the stylizer's 501 takes.
  bare.status = 501;
  EXPECT_TRUE(stylizer_description().check_answer("GET", "/health", bare).empty());
}

}  // namespace
}  // namespace quor
