// Helpers for the tray host suites: a GTK display check, a real PNG, the
// native menu of a tray, and running the main loop a little.
#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/appindicator_tray.h"

namespace tarvo::testing {

// GTK without the accessibility bridge, which would start services of its
// own on the test's bus. False when there is no display.
inline bool init_gtk() {
  setenv("NO_AT_BRIDGE", "1", 1);
  return gtk_init_check(nullptr, nullptr);
}

inline std::vector<unsigned char> small_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gdk_pixbuf_fill(pixbuf, 0x2080c0ff);
  gchar* data = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr);
  std::vector<unsigned char> png(data, data + size);
  g_free(data);
  g_object_unref(pixbuf);
  return png;
}

inline AppIndicator* indicator_of(platform::AppIndicatorTrayHost& host, const std::string& id) {
  return static_cast<AppIndicator*>(host.native_indicator(id));
}

inline std::vector<GtkMenuItem*> menu_items(AppIndicator* indicator) {
  std::vector<GtkMenuItem*> items;
  GtkMenu* menu = app_indicator_get_menu(indicator);
  if (!menu) return items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) items.push_back(GTK_MENU_ITEM(l->data));
  g_list_free(children);
  return items;
}

inline std::vector<std::string> menu_labels(AppIndicator* indicator) {
  std::vector<std::string> labels;
  for (GtkMenuItem* item : menu_items(indicator)) labels.push_back(gtk_menu_item_get_label(item));
  return labels;
}

// Lets the loop run queued work (bus replies, the library's timers) for a
// while; `until` ends it early.
template <class Done>
bool pump(std::chrono::milliseconds at_most, Done until) {
  auto end = std::chrono::steady_clock::now() + at_most;
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!until() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return until();
}
inline void pump(std::chrono::milliseconds time) {
  pump(time, [] { return false; });
}

inline std::filesystem::path make_temp_dir(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace tarvo::testing
