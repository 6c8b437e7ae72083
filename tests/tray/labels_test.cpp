// The tray labels: their defaults, the accepted forms, and tray_labels with
// and without a tray.
#include "server_tray_fixture.h"

namespace tarvo::testing {
namespace {

// Compares the four fields one by one, so a failure names the field that differs.
void expect_labels(const Labels& actual, const Labels& expected) {
  EXPECT_EQ(actual.open, expected.open);
  EXPECT_EQ(actual.troubleshoot, expected.troubleshoot);
  EXPECT_EQ(actual.quit, expected.quit);
  EXPECT_EQ(actual.tooltip, expected.tooltip);
}

// parse_labels takes an object with open, quit and tooltip required and troubleshoot optional or
// null, with unknown keys ignored, or a four-element array in the order open, troubleshoot, quit,
// tooltip. Each refusal must give exactly the error text listed.
TEST(ParseLabels, AcceptedFormsAndRefusals) {
  const Labels full{"O", "T", "Q", "Tip"};
  const Labels none{"O", std::nullopt, "Q", "Tip"};
  struct Case {
    json input;
    std::optional<Labels> labels;
    std::string error;
  } cases[] = {
      {{{"open", "O"}, {"troubleshoot", "T"}, {"quit", "Q"}, {"tooltip", "Tip"}}, full, ""},
      {{{"open", "O"}, {"troubleshoot", nullptr}, {"quit", "Q"}, {"tooltip", "Tip"}}, none, ""},
      {{{"open", "O"}, {"quit", "Q"}, {"tooltip", "Tip"}, {"extra", 1}}, none, ""},
      {json::array({"O", "T", "Q", "Tip"}), full, ""},
      {json::array({"O", nullptr, "Q", "Tip"}), none, ""},
      {{{"troubleshoot", "T"}, {"quit", "Q"}, {"tooltip", "Tip"}}, std::nullopt, "missing field `open`"},
      {{{"open", "O"}, {"tooltip", "Tip"}}, std::nullopt, "missing field `quit`"},
      {{{"open", "O"}, {"quit", "Q"}}, std::nullopt, "missing field `tooltip`"},
      {{{"open", 5}, {"quit", "Q"}, {"tooltip", "Tip"}}, std::nullopt, "invalid type: integer `5`, expected a string"},
      {{{"open", "O"}, {"troubleshoot", true}, {"quit", "Q"}, {"tooltip", "Tip"}},
       std::nullopt,
       "invalid type: boolean `true`, expected a string"},
      {{{"open", "O"}, {"quit", nullptr}, {"tooltip", "Tip"}}, std::nullopt, "invalid type: null, expected a string"},
      {json::array({"O", "T", "Q"}), std::nullopt, "invalid length 3, expected struct Labels with 4 elements"},
      {json("O"), std::nullopt, "invalid type: string \"O\", expected struct Labels"},
  };
  // Accepted inputs must parse and match field by field; refused ones must fail with exactly the
  // listed text, and the input is printed on failure.
  for (const auto& c : cases) {
    auto parsed = parse_labels(c.input);
    if (c.labels) {
      ASSERT_TRUE(parsed.ok()) << c.input.dump() << ": " << parsed.error();
      expect_labels(*parsed, *c.labels);
    } else {
      ASSERT_FALSE(parsed.ok()) << c.input.dump();
      EXPECT_EQ(parsed.error(), c.error) << c.input.dump();
    }
  }
}

// The labels stored right after setup_app, before any tray_labels call.
TEST_F(ServerTrayTest, StartsWithTheEnglishDefaults) {
  expect_labels(app().state<TrayLabels>().get(), Labels{"Open Tarvo", "Troubleshoot", "Stop the gym's server and quit",
                                                        "Tarvo: this PC is the gym's server"});
}

// tray_labels answers ok with a null value and replaces the stored labels. A second call in array
// form replaces them again, and the non-Latin text comes back exactly as given.
TEST_F(ServerTrayTest, TrayLabelsStoresBothForms) {
  auto answer = tray_labels({{"open", "Ouvrir"}, {"troubleshoot", nullptr}, {"quit", "Quitter"}, {"tooltip", "Info"}});
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->value.dump() : "not handled");
  EXPECT_EQ(answer->value, json(nullptr));
  expect_labels(app().state<TrayLabels>().get(), Labels{"Ouvrir", std::nullopt, "Quitter", "Info"});

  answer = tray_labels(json::array({"فتح", "إصلاح", "إيقاف", "خادم"}));
  ASSERT_TRUE(answer && answer->ok);
  expect_labels(app().state<TrayLabels>().get(), Labels{"فتح", "إصلاح", "إيقاف", "خادم"});
}

// Through the bridge, a parse error is prefixed with "invalid args `labels` for command
// `tray_labels`: ". The test serves and closes "main" first, so a tray exists; after every refusal
// both the stored labels and that tray must still show the defaults.
TEST_F(ServerTrayTest, MalformedLabelsAreRefusedAndTheStoredOnesStay) {
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"labels", {{"quit", "Q"}, {"tooltip", "T"}}}},
       "invalid args `labels` for command `tray_labels`: missing field `open`"},
      {{{"labels", {{"open", "O"}, {"tooltip", "T"}}}},
       "invalid args `labels` for command `tray_labels`: missing field `quit`"},
      {{{"labels", {{"open", "O"}, {"quit", "Q"}}}},
       "invalid args `labels` for command `tray_labels`: missing field `tooltip`"},
      {{{"labels", json::array({"O", "T", "Q", "Tip", "More"})}},
       "invalid args `labels` for command `tray_labels`: invalid length 5, expected struct Labels with 4 elements"},
  };
  serve(true);
  ASSERT_FALSE(close());
  for (const auto& c : cases) {
    // Calls the bridge directly because each case's args already hold the "labels" key.
    auto answer = t_->call("tray_labels", c.args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok) << c.args.dump();
    EXPECT_EQ(answer->value, json(c.error));
  }
  expect_labels(app().state<TrayLabels>().get(), default_labels());
  EXPECT_EQ(server_tray()->options.tooltip, default_labels().tooltip);
  EXPECT_EQ(texts_of(server_tray()->options.menu), texts_of(build_server_tray_menu(default_labels())));
}

// With no tray, tray_labels only stores the labels. The tray created by the later close reads
// them, and since troubleshoot was left out its menu has only open and quit.
TEST_F(ServerTrayTest, LabelsBeforeAnyTrayOnlyChangeWhatALaterTrayShows) {
  auto answer = tray_labels({{"open", "Ouvrir"}, {"quit", "Quitter"}, {"tooltip", "Info"}});
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_TRUE(trays().trays.empty());

  serve(true);
  ASSERT_FALSE(close());
  ASSERT_NE(server_tray(), nullptr);
  EXPECT_EQ(server_tray()->options.tooltip, "Info");
  EXPECT_EQ(ids_of(server_tray()->options.menu), (std::vector<std::string>{"open", "quit"}));
  EXPECT_EQ(texts_of(server_tray()->options.menu), (std::vector<std::string>{"Ouvrir", "Quitter"}));
}

// With a tray already shown, tray_labels rewrites its menu and tooltip in place. The tray count
// stays 1 and no window request is sent.
TEST_F(ServerTrayTest, LabelsWithATrayChangeItsMenuAndTooltipAtOnce) {
  serve(true);
  ASSERT_FALSE(close());
  shell().requests.clear();

  auto answer = tray_labels(json::array({"Ouvrir", "Dépannage", "Quitter", "Info"}));
  ASSERT_TRUE(answer && answer->ok);

  EXPECT_EQ(server_tray()->options.tooltip, "Info");
  EXPECT_EQ(ids_of(server_tray()->options.menu), (std::vector<std::string>{"open", "troubleshoot", "quit"}));
  EXPECT_EQ(texts_of(server_tray()->options.menu), (std::vector<std::string>{"Ouvrir", "Dépannage", "Quitter"}));
  EXPECT_EQ(trays().trays.size(), 1u);
  EXPECT_TRUE(shell().requests.empty());  // the window stays as it is
}

}  // namespace
}  // namespace tarvo::testing
