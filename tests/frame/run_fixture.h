// A temporary data folder installed as the service's settings, and small
// readers over a run folder, shared by the run store and worker tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "offer/frame/run_store.h"
#include "offer/sources/clock.h"
#include "offer/sources/json_io.h"
#include "offer/sources/settings.h"

namespace quor {

class RunFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quor_frame_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::remove_all(root_);
    Settings s;
    s.base_dir = root_;
    s.data_dir = root_ / "data";
    s.inputs_dir = s.data_dir / "inputs";
    s.outputs_dir = s.data_dir / "outputs";
    s.runs_dir = s.outputs_dir / "runs";
    s.audit_dir = s.data_dir / "audit";
    s.template_path = root_ / "Tarjouspohja.docx";
    ASSERT_FALSE(create_data_folders(s).has_value());
    install_settings(s);
    clear_run_contexts_for_tests();
  }
  void TearDown() override {
    set_clock_for_tests(nullptr);
    clear_run_contexts_for_tests();
    std::filesystem::remove_all(root_);
  }

  // A registered queued run, as the upload endpoint leaves it.
  std::string make_run() {
    std::string id = create_run_folder(new_run_id());
    EXPECT_FALSE(id.empty());
    Json state = default_run_state(id);
    state["progress"] = 1;
    EXPECT_TRUE(register_run_context(id, run_dir_for(id), state));
    return id;
  }

  // A bare run folder under its final name, as an earlier process may have
  // left it.
  static std::string create_run_folder(const std::string& id) {
    std::filesystem::create_directories(run_dir_for(id) / "inputs");
    return id;
  }

  static std::vector<Json> events_of(const std::string& run_id) {
    std::vector<Json> out;
    auto text = read_file(run_events_file(run_dir_for(run_id)));
    if (!text) return out;
    size_t pos = 0;
    while (pos < text->size()) {
      size_t end = text->find('\n', pos);
      if (end == std::string::npos) end = text->size();
      if (auto v = parse_json(text->substr(pos, end - pos))) out.push_back(*v);
      pos = end + 1;
    }
    return out;
  }

  static std::vector<std::string> event_names(const std::string& run_id) {
    std::vector<std::string> names;
    for (const Json& e : events_of(run_id)) names.push_back(json_text(e, "event"));
    return names;
  }

  static Json state_file(const std::string& run_id) {
    return read_json_or_null(run_state_file(run_dir_for(run_id)));
  }

  std::filesystem::path root_;
  static inline int counter_ = 0;
};

}  // namespace quor
