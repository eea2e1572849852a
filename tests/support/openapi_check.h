// Test support: checks an HTTP answer against a service's OpenAPI 3.1
// description (docs/openapi.json, docs/stylizer_openapi.json): the operation
// of the request's method and path (or the document's x-unrouted-responses
// when no operation matches), the response of the answer's status, the
// response's required headers, and the body against the response's schema.
//
// The schema checker knows the JSON Schema keywords the descriptions use and
// reports any other keyword as a problem, so that nothing in a description is
// passed over unchecked. Annotations (description, examples, format, ...) are
// not checked.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "offer/sources/json_io.h"
#include "offer/sources/regex.h"
#include "offer/sources/unicode.h"

namespace quor::test {

// Holds one parsed OpenAPI description and a display name. check_answer maps a request to an
// operation with find_operation, picks the response with pick_response, then runs check_headers
// and check_body. Those feed check_value, the recursive schema checker that resolves "$ref" inside
// doc_. Every public method is const, so load can hand the same instance to many tests.
class OpenApiDocument {
 public:
  // name_ appears only in the "cannot be read" problem.
  explicit OpenApiDocument(Json doc, std::string name = "API description")
      : doc_(std::move(doc)), name_(std::move(name)) {}

  // The document in `file`, read once per process; a document that cannot be
  // read fails every check with that reason.
  static const OpenApiDocument& load(const std::filesystem::path& file) {
    // Function-local statics give one cache per process. The mutex makes parallel tests read each
    // file once.
    static std::mutex mutex;
    // unique_ptr keeps each document at a fixed address while the map grows, so references
    // returned earlier stay valid.
    static std::map<std::filesystem::path, std::unique_ptr<OpenApiDocument>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = loaded[file];
    if (!slot) {
      auto doc = read_json_file(file);
      // A missing, unparsable or non-object file is stored as null. check_answer then reports that
      // every answer cannot be read, rather than throwing.
      slot = std::make_unique<OpenApiDocument>(doc && doc->is_object() ? *doc : Json(nullptr), file.string());
    }
    return *slot;
  }

  const Json& json() const { return doc_; }

  // The operation object of method (any case) on a path template, or null.
  const Json* operation(std::string_view method, std::string_view path_template) const {
    // Looks the template up literally, with no parameter matching. The method is lower-cased
    // because OpenAPI keys are lower-case.
    const Json& paths = member(doc_, "paths");
    auto item = paths.find(std::string(path_template));
    if (item == paths.end()) return nullptr;
    auto op = item->find(to_lower(method));
    return op == item->end() ? nullptr : &*op;
  }

  // The problems of one answer to `method target`; empty when it conforms.
  std::vector<std::string> check_answer(std::string_view method, std::string_view target,
                                        const httplib::Response& res) const {
    std::vector<std::string> problems;
    if (!doc_.is_object()) return {name_ + " cannot be read"};
    // The query string is cut off before matching. A target without '?' is kept whole, because
    // find returns npos.
    std::string path(target.substr(0, target.find('?')));
    const Json* op = find_operation(to_lower(method), path);
    const Json* responses = nullptr;
    if (op) {
      responses = &member(*op, "responses");
    } else {
      const Json& unrouted = member(doc_, "x-unrouted-responses");
      auto it = unrouted.find(to_lower(method));
      responses = it != unrouted.end() ? &*it : &member(unrouted, "default");
    }
    const Json* response = pick_response(*responses, res.status);
    if (!response) {
      problems.push_back("status " + std::to_string(res.status) + " is not documented for " + std::string(method) +
                         " " + path + (op ? "" : " (no documented operation)"));
      return problems;
    }
    // Both checks append to the same list, so one answer can report header and body problems
    // together.
    check_headers(*response, res, problems);
    check_body(*response, res, problems);
    return problems;
  }

  // The problems of a value against a schema of this document ("$ref"s
  // resolve in it); empty when the value conforms.
  std::vector<std::string> check_value(const Json& schema, const Json& value) const {
    std::vector<std::string> problems;
    // "$" names the root; nested problems extend it with ".name" or "[i]".
    check(schema, value, "$", problems, 0);
    return problems;
  }

 private:
  // The shared static null lets callers chain lookups without checks. A non-object input also
  // gives that null.
  static const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
  }

  // Follows "$ref" chains of response, header and parameter objects.
  const Json& resolve(const Json& object) const {
    const Json* current = &object;
    // At most 16 hops, so a reference cycle cannot loop forever. A reference that does not resolve
    // stops at the last object reached.
    for (int hops = 0; hops < 16 && current->is_object() && current->contains("$ref"); ++hops) {
      const Json* target = pointer((*current)["$ref"].get<std::string>());
      if (!target) break;
      current = target;
    }
    return *current;
  }

  // The value a local reference ("#/components/...") names, or null.
  const Json* pointer(const std::string& ref) const {
    // Only local references starting with "#/" resolve; any other form gives null.
    if (ref.rfind("#/", 0) != 0) return nullptr;
    const Json* at = &doc_;
    size_t start = 2;
    // Splits on '/'. "#/components/schemas/Error" walks components, then schemas, then Error.
    while (start <= ref.size()) {
      size_t slash = ref.find('/', start);
      std::string token = ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // "~1" is replaced before "~0", as JSON Pointer requires, so "~01" becomes "~1" and not "/".
      token = replace_all(replace_all(token, "~1", "/"), "~0", "~");
      // Each step needs an object holding the token. An array on the way gives null, because
      // indices are not supported.
      if (!at->is_object() || !at->contains(token)) return nullptr;
      at = &(*at)[token];
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return at;
  }

  // Starts after the leading '/'. "/runs/abc" gives ["runs","abc"], "/" gives [""], and "/a/"
  // gives ["a",""], so a trailing slash counts as a segment.
  static std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 1;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return out;
  }

  // The schema of the path parameter `name` of an operation or its path item.
  const Json* path_parameter_schema(const Json& item, const Json* op, const std::string& name) const {
    // Operation-level parameters are searched before the path item's, so the operation's
    // definition takes precedence.
    for (const Json* owner : {op, &item}) {
      if (!owner) continue;
      for (const Json& p : member(*owner, "parameters")) {
        const Json& param = resolve(p);
        if (member(param, "in") == "path" && member(param, "name") == name) return &member(param, "schema");
      }
    }
    return nullptr;
  }

  // The operation for a concrete path: literal segments must be equal and
  // parameter segments must satisfy their schema; the most literal template
  // wins. Null when no template with this method matches.
  const Json* find_operation(const std::string& method, const std::string& path) const {
    const std::vector<std::string> actual = segments(path);
    const Json* best = nullptr;
    // A large sentinel, so the first match found always replaces it.
    int best_params = 1 << 30;
    for (const auto& [tmpl, item] : member(doc_, "paths").items()) {
      auto op_it = item.find(method);
      if (op_it == item.end()) continue;
      const std::vector<std::string> wanted = segments(tmpl);
      // Segment counts must be equal, so "/a/{id}" never matches "/a/b/c".
      if (wanted.size() != actual.size()) continue;
      bool match = true;
      int params = 0;
      for (size_t i = 0; i < wanted.size() && match; ++i) {
        const std::string& w = wanted[i];
        // Only a segment longer than two characters and wrapped in braces is a parameter. A bare
        // "{}" is compared literally.
        if (w.size() > 2 && w.front() == '{' && w.back() == '}') {
          ++params;
          const Json* schema = path_parameter_schema(item, &*op_it, w.substr(1, w.size() - 2));
          // An empty segment never fills a parameter. The value is checked as a JSON string, so a
          // parameter schema of type "integer" rejects "42".
          match = !actual[i].empty() && (!schema || check_value(*schema, Json(actual[i])).empty());
        } else {
          match = w == actual[i];
        }
      }
      // Fewer parameters win, so "/runs/latest" beats "/runs/{id}" for that path. On a tie the
      // first template iterated is kept.
      if (match && params < best_params) {
        best = &*op_it;
        best_params = params;
      }
    }
    return best;
  }

  // responses[status], else the range ("4XX"), else "default".
  const Json* pick_response(const Json& responses, int status) const {
    if (!responses.is_object()) return nullptr;
    // Status 404 tries "404", then "4XX", then "default".
    std::string exact = std::to_string(status);
    std::string range = exact.substr(0, 1) + "XX";
    for (const std::string& key : {exact, range, std::string("default")}) {
      auto it = responses.find(key);
      // The found entry is resolved, so a response given as "$ref" is followed.
      if (it != responses.end()) return &resolve(*it);
    }
    return nullptr;
  }

  void check_headers(const Json& response, const httplib::Response& res, std::vector<std::string>& problems) const {
    for (const auto& [name, h] : member(response, "headers").items()) {
      const Json& header = resolve(h);
      // An absent header is a problem only when it is marked required. A present one is checked as
      // a string against its schema.
      if (!res.has_header(name.c_str())) {
        if (member(header, "required") == true) problems.push_back("header " + name + " is missing");
        continue;
      }
      for (const std::string& p : check_value(member(header, "schema"), Json(res.get_header_value(name.c_str())))) {
        problems.push_back("header " + name + ": " + p);
      }
    }
  }

  void check_body(const Json& response, const httplib::Response& res, std::vector<std::string>& problems) const {
    const Json& content = member(response, "content");
    // Without documented content, any non-empty body is a problem. The body is cut to 200
    // characters in the message.
    if (!content.is_object() || content.empty()) {
      if (!res.body.empty()) problems.push_back("a body was sent where none is documented: " + res.body.substr(0, 200));
      return;
    }
    std::string type = res.get_header_value("Content-Type");
    // Parameters such as "; charset=utf-8" are cut off and spaces trimmed before the media type is
    // looked up.
    type = trim(type.substr(0, type.find(';')));
    auto media = content.find(type);
    if (media == content.end()) {
      problems.push_back("content type \"" + type + "\" is not documented");
      return;
    }
    // Only JSON bodies are checked against a schema. Other documented types pass on the content
    // type alone.
    if (type != "application/json") return;
    auto body = parse_json(res.body);
    if (!body) {
      problems.push_back("the body is not JSON: " + res.body.substr(0, 200));
      return;
    }
    for (const std::string& p : check_value(member(*media, "schema"), *body)) problems.push_back(p);
  }

  static bool has_type(const Json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    if (type == "number") return value.is_number();
    // An integer also accepts a float with no fractional part: 3.0 passes, 3.5 fails.
    if (type == "integer") {
      if (value.is_number_integer()) return true;
      if (!value.is_number_float()) return false;
      double d = value.get<double>();
      return d == static_cast<double>(static_cast<long long>(d));
    }
    return false;
  }

  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two-byte "ä" counts
  // as one. minLength is therefore measured in code points.
  static size_t code_points(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }

  // Compiled patterns are cached per process under a mutex. Only the lookup is locked, and the
  // search itself runs outside the lock. A pattern may match anywhere in the text.
  bool pattern_matches(const std::string& pattern, const std::string& text) const {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Regex>> compiled;
    const Regex* re = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto& slot = compiled[pattern];
      if (!slot) slot = std::make_unique<Regex>(pattern);
      re = slot.get();
    }
    return re->search(text);
  }

  // Caps long values at 120 characters: the first 117 plus "...".
  static std::string shown(const Json& value) {
    std::string text = value.dump();
    return text.size() > 120 ? text.substr(0, 117) + "..." : text;
  }

  void check(const Json& schema, const Json& value, const std::string& at, std::vector<std::string>& problems,
             int depth) const {
    // The depth limit stops self-referring schemas, whose "$ref" recursion would otherwise never
    // end.
    if (depth > 64) {
      problems.push_back(at + ": schema nesting too deep");
      return;
    }
    // A boolean schema of true accepts anything, and false rejects everything.
    if (schema.is_boolean()) {
      if (!schema.get<bool>()) problems.push_back(at + ": no value is allowed here");
      return;
    }
    if (!schema.is_object()) {
      problems.push_back(at + ": the schema is not an object");
      return;
    }
    // These keywords carry no constraint and are skipped.
    static const char* const kAnnotations[] = {"description", "title",           "examples",        "example",
                                               "default",     "format",          "deprecated",      "readOnly",
                                               "writeOnly",   "contentMediaType", "contentEncoding", "$comment"};
    for (const auto& [keyword, arg] : schema.items()) {
      bool annotation = false;
      for (const char* a : kAnnotations) annotation = annotation || keyword == a;
      if (annotation) continue;
      if (keyword == "$ref") {
        const Json* target = arg.is_string() ? pointer(arg.get<std::string>()) : nullptr;
        if (!target) {
          problems.push_back(at + ": unresolved reference " + shown(arg));
        } else {
          check(*target, value, at, problems, depth + 1);
        }
      } else if (keyword == "type") {
        bool ok = false;
        if (arg.is_string()) ok = has_type(value, arg.get<std::string>());
        // With a list of types, matching any one of them is enough.
        for (const Json& t : arg.is_array() ? arg : Json::array()) ok = ok || (t.is_string() && has_type(value, t));
        if (!ok) problems.push_back(at + ": " + shown(value) + " is not of type " + shown(arg));
      } else if (keyword == "enum") {
        bool ok = false;
        for (const Json& option : arg) ok = ok || option == value;
        if (!ok) problems.push_back(at + ": " + shown(value) + " is not one of " + shown(arg));
      } else if (keyword == "const") {
        if (arg != value) problems.push_back(at + ": " + shown(value) + " is not " + shown(arg));
      } else if (keyword == "properties") {
        // properties, required and additionalProperties ignore non-objects. A wrong kind of value
        // is left to the "type" keyword.
        if (!value.is_object()) continue;
        for (const auto& [name, sub] : arg.items()) {
          auto it = value.find(name);
          if (it != value.end()) check(sub, *it, at + "." + name, problems, depth + 1);
        }
      } else if (keyword == "required") {
        if (!value.is_object()) continue;
        for (const Json& name : arg) {
          if (!value.contains(name.get<std::string>())) problems.push_back(at + ": the field " + shown(name) + " is missing");
        }
      } else if (keyword == "additionalProperties") {
        if (!value.is_object()) continue;
        // Only the properties of this same schema object count as known. Fields declared in an
        // allOf sibling are treated as additional.
        const Json& known = member(schema, "properties");
        for (const auto& [name, field] : value.items()) {
          if (known.is_object() && known.contains(name)) continue;
          if (arg.is_boolean() && !arg.get<bool>()) {
            problems.push_back(at + ": the field \"" + name + "\" is not documented");
          } else {
            check(arg, field, at + "." + name, problems, depth + 1);
          }
        }
      } else if (keyword == "items") {
        if (!value.is_array()) continue;
        for (size_t i = 0; i < value.size(); ++i) {
          check(arg, value[i], at + "[" + std::to_string(i) + "]", problems, depth + 1);
        }
      } else if (keyword == "minimum") {
        // minimum and maximum are inclusive: only a value strictly below or above is reported.
        if (value.is_number() && value.get<double>() < arg.get<double>()) {
          problems.push_back(at + ": " + shown(value) + " is below " + shown(arg));
        }
      } else if (keyword == "maximum") {
        if (value.is_number() && value.get<double>() > arg.get<double>()) {
          problems.push_back(at + ": " + shown(value) + " is above " + shown(arg));
        }
      } else if (keyword == "minLength") {
        if (value.is_string() && code_points(value.get<std::string>()) < arg.get<size_t>()) {
          problems.push_back(at + ": " + shown(value) + " is shorter than " + shown(arg));
        }
      } else if (keyword == "pattern") {
        if (value.is_string() && !pattern_matches(arg.get<std::string>(), value.get<std::string>())) {
          problems.push_back(at + ": " + shown(value) + " does not match " + shown(arg));
        }
      } else if (keyword == "allOf" || keyword == "anyOf" || keyword == "oneOf") {
        // Each subschema is checked into its own list. Only the first failing one's problems are
        // kept, for the message.
        size_t passed = 0;
        std::vector<std::string> first_failure;
        for (const Json& sub : arg) {
          std::vector<std::string> sub_problems;
          check(sub, value, at, sub_problems, depth + 1);
          if (sub_problems.empty()) {
            ++passed;
          } else if (first_failure.empty()) {
            first_failure = sub_problems;
          }
        }
        // allOf reports the first failing subschema's problems directly. anyOf and oneOf add one
        // summary line instead.
        if (keyword == "allOf" && passed != arg.size()) {
          problems.insert(problems.end(), first_failure.begin(), first_failure.end());
        } else if (keyword == "anyOf" && passed == 0) {
          problems.push_back(at + ": matches none of anyOf (first: " +
                             (first_failure.empty() ? std::string("-") : first_failure.front()) + ")");
        } else if (keyword == "oneOf" && passed != 1) {
          problems.push_back(at + ": matches " + std::to_string(passed) + " of oneOf, not exactly one" +
                             (first_failure.empty() ? std::string() : " (first: " + first_failure.front() + ")"));
        }
      } else {
        // Any keyword not handled above is reported, so the descriptions cannot rely on an
        // unchecked constraint.
        problems.push_back(at + ": the keyword \"" + keyword + "\" is not supported by the checker");
      }
    }
  }

  Json doc_;
  std::string name_;
};

}  // namespace quor::test
