/*
 * Turns one request into a run folder that holds the saved uploads, the written DOCX and a
 * manifest, and returns a JSON record describing them. generate_document reserves a uniquely named
 * timestamped folder. run then saves the files whose extension suits the requested kind, extracts
 * their text, and takes one of two paths. The stylized kinds render the extracted lines directly;
 * stylized_plus first sends them through translate_stylized_assets, which passes each source in
 * batches to translate_line_batch. The other kinds go through create_generation_payload and
 * generate_docx. Any exception from run removes the folder before it propagates.
 */
#include "stylizer/desktop_generation_engine.h"

#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "offer/generation/chat_client.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"
#include "stylizer/document_writer.h"
#include "stylizer/generation_passes.h"
#include "stylizer/source_text.h"
#include "stylizer/stylized_text.h"
#include "stylizer/stylizer_settings.h"

namespace quor {
namespace fs = std::filesystem;
namespace {

// A source of 300 lines goes out as batches of 140, 140 and 20 lines.
constexpr size_t TRANSLATION_BATCH_LINES = 140;

// Broken-down local time, plus the microseconds that std::tm cannot hold.
struct LocalTime {
  std::tm tm{};
  long micros = 0;
};

// gettimeofday supplies the microseconds. localtime_r writes into the caller's tm instead of a
// shared static buffer.
LocalTime local_now() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  LocalTime t;
  time_t secs = tv.tv_sec;
  ::localtime_r(&secs, &t.tm);
  t.micros = tv.tv_usec;
  return t;
}

// Gives YYYYMMDD_HHMMSS_uuuuuu. Every field is zero-padded to a fixed width, and the microseconds
// take six digits.
std::string format_stamp(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d_%06ld", t.tm.tm_year + 1900, t.tm.tm_mon + 1,
                t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec, t.micros);
  return buf;
}

// The same fields in ISO 8601 layout with a six-digit fraction. No time zone offset is written.
std::string local_iso_now() {
  LocalTime t = local_now();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06ld", t.tm.tm_year + 1900, t.tm.tm_mon + 1,
                t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec, t.micros);
  return buf;
}

// A value that is only whitespace falls back. The fallback itself is returned untrimmed.
std::string trimmed_or(std::string_view value, std::string_view fallback) {
  std::string v = trim(value);
  return v.empty() ? std::string(fallback) : v;
}

// Truncates any existing file. Returns false when the file cannot be opened or the stream fails
// during the write.
bool write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Separates lines with a single newline and adds none at the end.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Must follow every change to extracted_text so that the counts describe the text actually
// rendered.
void recount(StylizedAsset& a) {
  a.word_count = static_cast<long long>(count_words(a.extracted_text));
  a.heading_count = static_cast<long long>(count_headings(a.extracted_text));
}

// Empty lines get level 0. The first non-empty line always gets level 1. Each later non-empty line
// gets its level from guess_heading_level, which sees the whole list as context.
std::vector<StyledLine> styled_lines_of(const std::string& text) {
  std::vector<std::string> lines = split_stylized_lines(text);
  std::vector<StyledLine> out;
  bool first_seen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    StyledLine l{lines[i], 0};
    if (!lines[i].empty()) {
      l.level = first_seen ? guess_heading_level(lines, i) : 1;
      first_seen = true;
    }
    out.push_back(std::move(l));
  }
  return out;
}

// run picks one of these summaries according to the path taken and the translation outcome.
constexpr std::string_view STYLE_ONLY_SUMMARY =
    "Stilisoitu DOCX luotu ilman sisällöllistä uudelleenkirjoitusta. Varovainen puhdistus poisti ilmeisiä "
    "artefakteja (esim. sivunumero- ja footer/header-roskaa). Otsikot tunnistettu automaattisesti.";
constexpr std::string_view TRANSLATED_SUMMARY =
    "Stilisoitu DOCX luotu 1:1-tyyliputkella kohdekieleen kääntäen. Sisältö pyritään pitämään mahdollisimman "
    "lähellä lähdettä; vain kieli ja typografinen muoto ovat ensisijaisia muutoksia.";
constexpr std::string_view NO_TRANSLATION_NEEDED_SUMMARY =
    "Stilisoitu DOCX luotu ilman sisällöllistä uudelleenkirjoitusta. Kielivalinnalle ei tarvittu käännöstä, joten "
    "tulos vastaa 1:1-stilisointia.";
constexpr std::string_view NO_KEY_SUMMARY =
    "Stilisoitu DOCX luotu ilman sisällöllistä uudelleenkirjoitusta. Käännös ohitettiin, koska OpenAI API-avain "
    "puuttuu; sisältö pidettiin lähdekielellä.";
constexpr std::string_view TRANSLATION_FAILED_SUMMARY =
    "Stilisoitu DOCX luotu ilman sisällöllistä uudelleenkirjoitusta. Käännös epäonnistui, joten sisältö pidettiin "
    "lähdekielellä.";
// Appended to TRANSLATED_SUMMARY when some sources were translated while others failed or had no
// key.
constexpr std::string_view PARTLY_TRANSLATED_NOTE =
    " Osa sisällöstä jäi lähdekielelle, koska käännös epäonnistui tai API-avain puuttui.";

}  // namespace

// Built only from the clock, so two calls in the same microsecond produce the same id.
// generate_document handles this by retrying on an existing folder.
std::string new_stylizer_run_id() { return "run_" + format_stamp(local_now()); }

std::pair<std::vector<std::string>, std::string> translate_line_batch(std::string_view api_key,
                                                                      std::string_view model,
                                                                      const std::vector<std::string>& lines,
                                                                      std::string_view target_language) {
  // An empty batch succeeds without calling the model.
  if (lines.empty()) return {{}, ""};
  std::string code = to_lower(trim(target_language));
  std::string system = "You are a strict translator for business documents. Translate each line to " +
                       language_name_for(code) +
                       ". If a line is already in target language, copy it character-for-character unchanged. Do "
                       "not rewrite, summarize, or expand content. Preserve line order and line count exactly. Keep "
                       "bullets, numbering, and proper nouns.";
  // The user message is JSON: the lines go as an array, and output_format shows the shape expected
  // back.
  Json user = Json::object();
  user["task"] = "Translate lines with 1:1 structure preservation.";
  user["target_language"] = code;
  user["output_format"] = Json{{"translated_lines", Json::array({"..."})}};
  user["lines"] = lines;
  ChatResult call;
  try {
    // An exception from the call, and later from parsing, becomes error text in the returned pair.
    call = call_stylizer_chat(api_key, model, system, dump_json(user, -1), 0.0, 4200);
  } catch (const std::exception& e) {
    return {{}, std::string("translation_call_exception: ") + e.what()};
  }
  if (!call.ok()) return {{}, call.error.value_or("translation_call_exception: unknown")};
  std::optional<Json> object;
  try {
    object = extract_json_object(*call.answer);
  } catch (const std::exception& e) {
    return {{}, std::string("translation_json_parse_exception: ") + e.what()};
  }
  if (!object || !object->contains("translated_lines") || !(*object)["translated_lines"].is_array()) {
    return {{}, "invalid_translation_payload"};
  }
  std::vector<std::string> out;
  // Each item becomes one line. Strings are kept, null becomes empty, and other JSON values become
  // their dumped text. Newlines turn into spaces, so one item can never become several lines.
  for (const Json& item : (*object)["translated_lines"]) {
    std::string text;
    if (item.is_string()) {
      text = item.get<std::string>();
    } else if (!item.is_null()) {
      text = item.dump();
    }
    text = strip_invalid_xml_chars(normalize_line_breaks(text));
    out.push_back(trim(replace_all(text, "\n", " ")));
  }
  // A count mismatch rejects the whole batch, because lines would otherwise sit beside the wrong
  // source lines.
  if (out.size() != lines.size()) return {{}, "translation_line_count_mismatch"};
  return {out, ""};
}

// Returns one asset per input, in input order. Only en, fi and sv are accepted as targets; an
// empty or unknown target becomes fi, and an unknown one also adds a warning. Sources that need no
// translation, or have no lines, pass through unchanged and are not counted in needed.
TranslationOutcome translate_stylized_assets(const std::vector<StylizedAsset>& assets, std::string_view api_key,
                                             std::string_view model, std::string_view target_language) {
  TranslationOutcome outcome;
  std::string target = to_lower(trim(target_language));
  if (target.empty()) target = "fi";
  if (target != "en" && target != "fi" && target != "sv") {
    outcome.warnings.push_back("Tuntematon kohdekieli '" + target + "', käytetään suomea.");
    target = "fi";
  }
  // Without a key, every source that needs translation is counted and kept, but the warning is
  // added only once.
  bool key_warned = false;
  for (const StylizedAsset& source : assets) {
    StylizedAsset asset = source;
    if (!should_translate_source_text(asset.extracted_text, target)) {
      outcome.assets.push_back(std::move(asset));
      continue;
    }
    std::vector<std::string> lines = split_stylized_lines(asset.extracted_text);
    if (lines.empty()) {
      outcome.assets.push_back(std::move(asset));
      continue;
    }
    ++outcome.needed;
    if (trim(api_key).empty()) {
      outcome.skipped_no_key = true;
      if (!key_warned) {
        outcome.warnings.push_back(
            "Käännöstä ei voitu tehdä: OpenAI API-avain puuttuu. Sisältö pidettiin lähdekielellä.");
        key_warned = true;
      }
      outcome.assets.push_back(std::move(asset));
      continue;
    }
    std::vector<std::string> translated;
    bool failed = false;
    // The first failing batch stops the whole source. Batches that already succeeded are discarded
    // and the source keeps its own lines.
    for (size_t start = 0; start < lines.size(); start += TRANSLATION_BATCH_LINES) {
      std::vector<std::string> batch(lines.begin() + start,
                                     lines.begin() + std::min(lines.size(), start + TRANSLATION_BATCH_LINES));
      auto [result, error] = translate_line_batch(api_key, model, batch, target);
      if (!error.empty()) {
        std::string name = asset.file_name.empty() ? "tiedosto" : asset.file_name;
        outcome.warnings.push_back("Käännös epäonnistui tiedostolle " + name + " (syy: " + error +
                                   "). Käytetään lähdetekstiä.");
        failed = true;
        break;
      }
      translated.insert(translated.end(), result.begin(), result.end());
    }
    // The combined batches must also match the source line count.
    bool usable = !failed && translated.size() == lines.size();
    // On failure, the text is rebuilt from the split source lines, so it goes through the same
    // normalization and recount as a translated one.
    std::string text = usable ? join_lines(translated) : join_lines(lines);
    asset.extracted_text = strip_invalid_xml_chars(normalize_line_breaks(text));
    recount(asset);
    if (!usable) {
      // performed is set only when the text differs from the normalized source. A model that
      // copies every line back leaves it false, and run then reports that no translation was
      // needed.
      ++outcome.failed;
    } else if (trim(asset.extracted_text) != trim(normalize_line_breaks(source.extracted_text))) {
      // Only a translation that came back counts as performed; a source
      // kept in its own language after a failure never does.
      outcome.performed = true;
    }
    outcome.assets.push_back(std::move(asset));
  }
  return outcome;
}

// Errors are ignored here; generate_document creates the folder again on each request.
DesktopGenerationEngine::DesktopGenerationEngine(fs::path resources_root, fs::path runs_dir)
    : resources_root_(std::move(resources_root)), runs_dir_(std::move(runs_dir)) {
  std::error_code ec;
  fs::create_directories(runs_dir_, ec);
}

Json DesktopGenerationEngine::generate_document(const std::vector<UploadedBytes>& files, std::string_view instruction,
                                                std::string_view output_kind, std::string_view draft_model,
                                                std::string_view polish_model, std::string_view language,
                                                std::string_view api_key) {
  std::error_code ec;
  fs::create_directories(runs_dir_, ec);
  std::string run_id;
  fs::path run_dir;
  // create_directory returns false when the folder already exists, so a colliding id is retried
  // with a fresh timestamp, up to 1000 times.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    run_id = new_stylizer_run_id();
    run_dir = runs_dir_ / run_id;
    if (fs::create_directory(run_dir, ec)) break;
    run_id.clear();
  }
  // Without the inputs subfolder the run cannot start, so a folder that was already made is
  // removed again.
  if (run_id.empty() || !fs::create_directories(run_dir / "inputs", ec)) {
    if (!run_id.empty()) fs::remove_all(run_dir, ec);
    throw std::runtime_error("Ajokansion luonti epäonnistui.");
  }
  try {
    // The catch-all rethrows the original exception after cleanup, so InvalidInputError still
    // reaches the caller as itself.
    return run(run_id, run_dir, files, instruction, output_kind, draft_model, polish_model, language, api_key);
  } catch (...) {
    // The client never learns the id of a failed run: leave nothing behind.
    fs::remove_all(run_dir, ec);
    throw;
  }
}

Json DesktopGenerationEngine::run(const std::string& run_id, const fs::path& run_dir,
                                  const std::vector<UploadedBytes>& files, std::string_view instruction,
                                  std::string_view output_kind, std::string_view draft_model,
                                  std::string_view polish_model, std::string_view language,
                                  std::string_view api_key) {
  // stylized and stylized_plus share the style path; every other kind goes through the generation
  // passes.
  const std::string kind = normalize_output_kind_input(output_kind);
  const bool stylized = kind == "stylized";
  const bool stylized_plus = kind == "stylized_plus";
  const bool style_kind = stylized || stylized_plus;
  // Lowercased before trimming. An empty or whitespace-only value gives fi.
  const std::string target_language = trimmed_or(to_lower(language), "fi");
  // Which extensions are accepted depends on whether this is a style kind. service_extensions is
  // always the non-style set.
  const std::vector<std::string_view> usable = stylizer_extensions(style_kind);
  const std::vector<std::string_view> service_extensions = stylizer_extensions(false);
  std::vector<std::string> warnings;

  std::vector<fs::path> saved;
  const fs::path inputs = run_dir / "inputs";
  for (const UploadedBytes& file : files) {
    std::string name = trimmed_or(file.file_name, "file");
    std::string ext = lower_extension_of(name);
    // An unsupported file only adds a warning; the request fails only when no file at all was
    // saved.
    if (std::find(usable.begin(), usable.end(), ext) == usable.end()) {
      warnings.push_back("Ohitettu tiedosto (ei tuettu): " + name);
      continue;
    }
    // unique_file_name is given the style-kind list for .pptx files and the non-style list for all
    // others.
    std::string stored = unique_file_name(inputs, name, ext == ".pptx" ? usable : service_extensions);
    fs::path path = inputs / stored;
    // A failed write throws, and generate_document then removes the whole run folder.
    if (!write_bytes(path, file.bytes)) throw std::runtime_error("Tiedoston tallennus epäonnistui: " + stored);
    saved.push_back(path);
  }
  if (saved.empty()) throw InvalidInputError("no_supported_files");

  std::vector<StylizedAsset> stylized_assets;
  std::vector<StylizerSourceAsset> source_assets;
  std::vector<std::string> empty_names;
  std::vector<std::string> texts;
  long long total_words = 0, total_headings = 0;
  if (style_kind) {
    for (const fs::path& path : saved) {
      StylizedAsset a;
      a.file_name = path.filename().string();
      a.path = path.string();
      a.ext = lower_extension_of(a.file_name);
      a.extracted_text = extract_text_best_effort(a.path);
      recount(a);
      stylized_assets.push_back(std::move(a));
    }
    // Plain stylized keeps the source language, so choosing en or sv only adds a warning.
    if (stylized && (target_language == "en" || target_language == "sv")) {
      warnings.push_back(
          "Stilisoitu (1:1) säilyttää lähdekielen. Kielivalinnan mukainen käännös on käytössä Stilisoitu-tilassa.");
    }
    for (const StylizedAsset& a : stylized_assets) {
      if (trim(a.extracted_text).empty()) empty_names.push_back(a.file_name);
      texts.push_back(a.extracted_text);
      total_words += a.word_count;
      total_headings += a.heading_count;
    }
  } else {
    // Best-effort extraction fills only the assets that build_input_assets left empty, and
    // recounts words and headings for those.
    source_assets = build_input_assets(saved);
    for (StylizerSourceAsset& a : source_assets) {
      if (!trim(a.extracted_text).empty()) continue;
      std::string text = extract_text_best_effort(a.path);
      if (trim(text).empty()) continue;
      a.extracted_text = text;
      a.word_count = static_cast<long long>(count_words(text));
      a.heading_count = static_cast<long long>(count_headings(text));
    }
    for (const StylizerSourceAsset& a : source_assets) {
      if (trim(a.extracted_text).empty()) empty_names.push_back(a.name);
      texts.push_back(a.extracted_text);
      total_words += a.word_count;
      total_headings += a.heading_count;
    }
  }
  if (!empty_names.empty()) {
    std::string names;
    // At most five names are listed. With seven empty files, the first five appear followed by
    // "...".
    for (size_t i = 0; i < empty_names.size() && i < 5; ++i) {
      if (i) names += ", ";
      names += empty_names[i];
    }
    if (empty_names.size() > 5) names += "...";
    warnings.push_back("Tekstipoiminta epäonnistui osalle tiedostoista: " + names);
  }
  // Sources are joined with a blank line between them. The structure score and the automatic
  // output kind are both computed from this merged text.
  std::string merged;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) merged += "\n\n";
    merged += texts[i];
  }
  const double structure_score = compute_structure_score(merged);
  const std::string draft = trimmed_or(draft_model, DEFAULT_STYLIZER_DRAFT_MODEL);
  const std::string polish = trimmed_or(polish_model, DEFAULT_STYLIZER_POLISH_MODEL);

  std::string resolved_kind, mode, summary;
  Json sections = Json::array();
  DocxWriteResult written;
  if (style_kind) {
    resolved_kind = "stylized";
    mode = "style_only";
    summary = std::string(STYLE_ONLY_SUMMARY);
    // Starts as the extracted assets; stylized_plus replaces it with the translated ones.
    std::vector<StylizedAsset> render = stylized_assets;
    if (stylized_plus) {
      resolved_kind = "stylized_plus";
      TranslationOutcome t = translate_stylized_assets(stylized_assets, api_key, polish, target_language);
      warnings.insert(warnings.end(), t.warnings.begin(), t.warnings.end());
      render = t.assets;
      // Example: with two sources, one translated and one skipped for lack of a key, performed is
      // true and all_done is false, so the summary becomes TRANSLATED_SUMMARY followed by
      // PARTLY_TRANSLATED_NOTE.
      bool all_done = t.failed == 0 && !t.skipped_no_key;
      if (t.performed) {
        mode = "style_only_translate";
        summary = std::string(TRANSLATED_SUMMARY);
        if (!all_done) summary += PARTLY_TRANSLATED_NOTE;
      } else if (t.skipped_no_key && t.failed == 0) {
        summary = std::string(NO_KEY_SUMMARY);
      } else if (t.failed > 0) {
        summary = std::string(TRANSLATION_FAILED_SUMMARY);
      } else {
        summary = std::string(NO_TRANSLATION_NEEDED_SUMMARY);
      }
    }
    std::vector<std::vector<StyledLine>> blocks;
    for (const StylizedAsset& a : render) blocks.push_back(styled_lines_of(a.extracted_text));
    // substr(4) drops the "run_" prefix, so the file is stamped with the bare timestamp.
    written = generate_stylized_docx(run_dir, blocks, run_id.substr(4), resources_root_);
  } else {
    // memo and report are used as given. Any other kind is chosen from the word and heading counts
    // and the merged text.
    resolved_kind = (kind == "memo" || kind == "report")
                        ? kind
                        : resolve_output_kind(kind, total_words, total_headings, merged);
    mode = resolve_transformation_mode(structure_score);
    GenerationPayload payload;
    try {
      payload = create_generation_payload(api_key, draft, polish, source_assets, resolved_kind, mode, instruction,
                                          target_language);
    } catch (const GenerationError& e) {
      // The failure surfaces as std::runtime_error with the same text.
      throw std::runtime_error(e.what());
    }
    warnings.insert(warnings.end(), payload.warnings.begin(), payload.warnings.end());
    summary = payload.document.summary;
    sections = sections_to_json(payload.document.sections);
    written = generate_docx(run_dir, payload.document, resolved_kind, resources_root_);
  }
  // A missing path throws, which removes the run folder.
  if (!written.path) throw std::runtime_error(written.error.value_or("docx_generation_failed"));

  const std::string docx_path = *written.path;
  const long long asset_count = static_cast<long long>(style_kind ? stylized_assets.size() : source_assets.size());
  Json manifest = Json::object();
  manifest["run_id"] = run_id;
  manifest["created_at"] = local_iso_now();
  Json input = Json::object();
  input["instruction"] = std::string(instruction);
  input["output_kind_requested"] = kind;
  input["draft_model"] = draft;
  input["polish_model"] = polish;
  // Recorded trimmed but in its original case, while the target language used for translation is
  // lowercased.
  input["language"] = trimmed_or(language, "fi");
  input["asset_count"] = asset_count;
  input["total_words"] = total_words;
  input["total_headings"] = total_headings;
  input["structure_score"] = structure_score;
  manifest["input"] = input;
  manifest["result"] = Json{{"resolved_output_kind", resolved_kind},
                            {"transformation_mode", mode},
                            {"summary", summary},
                            {"docx_path", docx_path}};
  manifest["warnings"] = warnings;
  // The manifest is written after the DOCX. If writing it fails, the throw removes the folder, and
  // the DOCX with it.
  if (!write_json_atomic(run_dir / "run_manifest.json", manifest)) {
    throw std::runtime_error("run_manifest.json tallennus epäonnistui");
  }

  // Repeats the manifest's result fields and adds the sections, the bare file name and the run
  // folder.
  Json result = Json::object();
  result["ok"] = true;
  result["run_id"] = run_id;
  result["output_kind_requested"] = kind;
  result["resolved_output_kind"] = resolved_kind;
  result["transformation_mode"] = mode;
  result["summary"] = summary;
  result["sections"] = sections;
  result["docx_path"] = docx_path;
  result["default_file_name"] = fs::path(docx_path).filename().string();
  result["template_used"] = style_kind ? "zentrelgroup_typography_style_only_v1" : "minimal_brand_layout_v1";
  result["warnings"] = warnings;
  result["run_dir"] = run_dir.string();
  return result;
}

}  // namespace quor
