// An application over fakes after the setup step, with helpers to serve the
// gym, close windows and look at the server tray.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "host/host.h"
#include "support/fakes.h"
#include "tray/labels.h"
#include "tray/tray.h"

namespace tarvo::testing {

// The menu's item ids in menu order.
inline std::vector<std::string> ids_of(const std::vector<platform::TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) out.push_back(item.id);
  return out;
}

// The menu's item texts in menu order, matching ids_of one for one.
inline std::vector<std::string> texts_of(const std::vector<platform::TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) out.push_back(item.text);
  return out;
}

using Requests = std::vector<std::pair<std::string, platform::WindowRequest>>;

// unminimize, show, focus of "main": what bringing it forward sends.
inline Requests brought_forward() {
  using platform::WindowRequest;
  // Tests compare whole vectors, so these three requests must appear in exactly this order.
  return {{"main", WindowRequest::unminimize}, {"main", WindowRequest::show}, {"main", WindowRequest::focus}};
}

class ServerTrayTest : public ::testing::Test {
 protected:
  // Each test gets a new directory from mkdtemp, which fills in the XXXXXX of pattern in place. It
  // becomes the app data dir of a fresh TestApp, and setup_app must succeed before the test body
  // runs.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-tray-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Services services;
    services.app_data_dir = dir_;
    t_ = std::make_unique<TestApp>(services);
    ASSERT_TRUE(setup_app(app()).ok());
  }
  // Destroys the application before deleting its data directory; removal errors are ignored
  // through ec.
  void TearDown() override {
    t_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Application& app() { return *t_->app; }
  FakeShell& shell() { return t_->shell; }
  FakeTrayHost& trays() { return t_->trays; }
  // Writes the Host state's serving flag directly; no server is started.
  void serve(bool on) { app().state<Host>().status.serving = on; }
  // True when the close goes ahead.
  bool close(const std::string& label = "main") {
    // Sends close_requested for the label and returns the handler's verdict; false means the close
    // was held back.
    return on_main_window_event(app(), label, WindowEvent::close_requested);
  }
  FakeTray* server_tray() {
    // Looks the tray up by kServerTrayId. The downcast holds because the fixture's FakeTrayHost
    // creates only FakeTray objects.
    auto* tray = trays().find(kServerTrayId);
    return tray ? static_cast<FakeTray*>(tray) : nullptr;
  }
  // Wraps the labels under the "labels" key that the tray_labels command reads.
  std::optional<Answer> tray_labels(const json& labels) { return t_->call("tray_labels", json{{"labels", labels}}); }

  std::unique_ptr<TestApp> t_;
  std::filesystem::path dir_;
};

}  // namespace tarvo::testing
