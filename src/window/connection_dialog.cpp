/*
 * Asks for the service address in a modal alert and moves the controller to it once validatedURL
 * accepts the text. Cancelling or entering a refused address leaves the current connection as it
 * was.
 */
#include "ground/address_rules.h"
#include "shell/ruvu_app.h"
#include "ground/settings.h"
#include "ground/texts.h"

namespace ruvu {

void RuvuApp::connection() {
  const auto answer = platform_.alerts.runModal({
      .message = texts::kConnectTitle,
      .informative = texts::kConnectAddressPrefix + std::string(kDefaultServiceAddress),
      .buttons = {texts::kConnect, texts::kCancel},
      .accessory = platform::AlertSpec::Field{.text = baseText(), .width = 370, .height = 28},
  });
  if (answer.button != platform::kAlertFirstButton) return;

  auto accepted = validatedURL(answer.fieldText);
  if (!accepted) {
    platform_.alerts.runModal({
        .message = texts::kUseHttpsTitle,
        .informative = texts::kUseHttpsText,
        .buttons = {},
    });
    return;
  }

  base = *std::move(accepted);
  // Identity and cursor were learnt from the former address, so they go before the new page opens.
  identity.reset();
  cursor.reset();
  pollInFlight = false;
  // Runs after base is replaced, so the validated address is stored, not the text as typed.
  platform_.settings.setString(kServiceURLKey, baseText());
  if (statusLabel) statusLabel->setText(texts::kSignInToDesk);
  showWindow();
  open("/app");
}

}  // namespace ruvu
