// Closing "main": the program ends unless this PC serves the gym, in which
// case the window hides and the one server tray appears.
#include "server_tray_fixture.h"

namespace tarvo::testing {
namespace {

using platform::WindowRequest;

TEST_F(ServerTrayTest, NotServingTheCloseGoesAheadAndTheProgramEnds) {
  EXPECT_TRUE(close());
  EXPECT_TRUE(shell().requests.empty());
  EXPECT_TRUE(trays().trays.empty());

  EXPECT_TRUE(on_main_window_event(app(), "main", WindowEvent::destroyed));
  EXPECT_EQ(shell().exit_code, 0);
}

TEST_F(ServerTrayTest, ServingHidesMainAndShowsTheTrayWithStoredLabelsAndIcon) {
  t_->context.default_window_icon = {0x89, 'P', 'N', 'G', 1, 2, 3};
  app().state<TrayLabels>().set(Labels{"Ouvrir", "Dépannage", "Arrêter", "Serveur"});
  serve(true);

  EXPECT_FALSE(close());

  EXPECT_EQ(shell().requests, (Requests{{"main", WindowRequest::hide}}));
  ASSERT_EQ(trays().trays.size(), 1u);
  FakeTray* tray = server_tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->options.tooltip, "Serveur");
  EXPECT_EQ(ids_of(tray->options.menu), (std::vector<std::string>{"open", "troubleshoot", "quit"}));
  EXPECT_EQ(texts_of(tray->options.menu), (std::vector<std::string>{"Ouvrir", "Dépannage", "Arrêter"}));
  EXPECT_EQ(tray->options.icon_png, t_->context.default_window_icon);

  // The tray's handlers are the server tray's: a left release and "open"
  // bring "main" back, "quit" ends the program.
  shell().requests.clear();
  tray->options.on_click(platform::TrayClick{platform::MouseButton::left, platform::ButtonState::up, false});
  EXPECT_EQ(shell().requests, brought_forward());
  shell().requests.clear();
  tray->options.on_menu("open");
  EXPECT_EQ(shell().requests, brought_forward());
  tray->options.on_menu("quit");
  EXPECT_EQ(shell().exit_code, 0);
}

TEST_F(ServerTrayTest, ContextWithoutIconGivesATrayWithoutImage) {
  serve(true);
  EXPECT_FALSE(close());
  ASSERT_NE(server_tray(), nullptr);
  EXPECT_TRUE(server_tray()->options.icon_png.empty());
}

TEST_F(ServerTrayTest, ClosingAgainWhileServingHidesAgainAndReusesTheTray) {
  serve(true);
  EXPECT_FALSE(close());
  app().state<TrayLabels>().set(Labels{"Other", std::nullopt, "Other quit", "Other tip"});
  EXPECT_FALSE(close());

  EXPECT_EQ(shell().requests, (Requests{{"main", WindowRequest::hide}, {"main", WindowRequest::hide}}));
  ASSERT_EQ(trays().trays.size(), 1u);
  EXPECT_EQ(server_tray()->options.tooltip, default_labels().tooltip);  // the first close's tray, untouched

  // Once the server stopped, closing ends the program although the tray exists.
  serve(false);
  EXPECT_TRUE(close());
  EXPECT_EQ(shell().requests.size(), 2u);
  EXPECT_EQ(trays().trays.size(), 1u);
}

TEST_F(ServerTrayTest, TrayCreationFailureLeavesMainHiddenWithoutTray) {
  trays().fail = true;
  serve(true);

  EXPECT_FALSE(close());
  EXPECT_FALSE(close());

  EXPECT_EQ(shell().requests, (Requests{{"main", WindowRequest::hide}, {"main", WindowRequest::hide}}));
  EXPECT_TRUE(trays().trays.empty());
  EXPECT_EQ(find_server_tray(app()), nullptr);
}

TEST_F(ServerTrayTest, OtherWindowsCloseNormallyWhileServing) {
  serve(true);
  for (std::string label : {"entrance-1", "live-2"}) {
    EXPECT_TRUE(close(label)) << label;
    EXPECT_TRUE(on_main_window_event(app(), label, WindowEvent::destroyed)) << label;
  }
  EXPECT_TRUE(shell().requests.empty());
  EXPECT_TRUE(trays().trays.empty());
  EXPECT_FALSE(shell().exit_code.has_value());
}

}  // namespace
}  // namespace tarvo::testing
