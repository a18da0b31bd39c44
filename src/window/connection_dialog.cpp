#include "shell/address_rules.h"
#include "shell/ruvu_app.h"
#include "shell/settings.h"

namespace ruvu {

void RuvuApp::connection() {
  const auto answer = platform_.alerts.runModal({
      .message = "Connect to your desk",
      .informative = "Your KELDAN Ruvu address: " + std::string(kDefaultServiceAddress),
      .buttons = {"Connect", "Cancel"},
      .accessory = platform::AlertSpec::Field{.text = baseText(), .width = 370, .height = 28},
  });
  if (answer.button != platform::kAlertFirstButton) return;

  auto accepted = validatedURL(answer.fieldText);
  if (!accepted) {
    platform_.alerts.runModal({
        .message = "Use an HTTPS website address",
        .informative =
            "Localhost is allowed for testing. Leave out paths, passwords and query strings.",
        .buttons = {},
    });
    return;
  }

  base = *std::move(accepted);
  identity.reset();
  cursor.reset();
  pollInFlight = false;
  platform_.settings.setString(kServiceURLKey, baseText());
  if (statusLabel) statusLabel->setText("Sign in to your desk");
  showWindow();
  open("/app");
}

}  // namespace ruvu
