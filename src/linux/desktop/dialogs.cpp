/*
 * Shows an alert as a modal GTK message dialog and returns the chosen button and the text of its
 * optional field. runModal builds the dialog, blocks in GTK's nested loop until it is answered,
 * then reads the field. The buttons' response numbers carry the choice back.
 */
#include "linux/desktop/dialogs.h"

#include "ground/texts.h"
#include "linux/glib/widgets.h"

namespace ruvu::desktop {

namespace {

// The field is named by the dialog's text above it (the informative line, else the
// message): a screen reader reads that text as the field's name, and the two are tied by
// the labelled-by and label-for relations.
void labelField(GtkWidget* messageArea, GtkWidget* field) {
  GtkWidget* label = nullptr;
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(messageArea)));
  for (GList* item = children.get(); item != nullptr; item = item->next) {
    GtkWidget* child = GTK_WIDGET(item->data);
    // Only labels above the field count, and the last visible one wins, so a hidden informative
    // label leaves the message as the name.
    if (child == field) break;
    if (GTK_IS_LABEL(child) && gtk_widget_get_visible(child)) label = child;
  }
  if (label == nullptr) return;
  AtkObject* fieldAccessible = gtk_widget_get_accessible(field);
  AtkObject* labelAccessible = gtk_widget_get_accessible(label);
  atk_object_set_name(fieldAccessible, gtk_label_get_text(GTK_LABEL(label)));
  atk_object_add_relationship(fieldAccessible, ATK_RELATION_LABELLED_BY, labelAccessible);
  atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, fieldAccessible);
}

}  // namespace

DialogAlerts::DialogAlerts(GtkApplication* application)
    : application_(GObjectPtr<GtkApplication>::retain(application)) {}

GtkWindow* DialogAlerts::visibleWindow() const {
  // Most recently focused first.
  for (GList* item = gtk_application_get_windows(application_.get()); item != nullptr;
       item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    // runModal adds its own dialogs to the application, so they turn up in this list too; skipping
    // them keeps a nested alert over a real window.
    if (!GTK_IS_DIALOG(window) && gtk_widget_get_visible(window)) return GTK_WINDOW(window);
  }
  return nullptr;
}

platform::AlertResponse DialogAlerts::runModal(const platform::AlertSpec& alert) {
  // The text goes through "%s" so that a percent sign in a message such as "100% done" is not read
  // as a format.
  OwnedToplevel dialog(gtk_message_dialog_new(visibleWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                              GTK_BUTTONS_NONE, "%s", alert.message.c_str()));
  GtkDialog* box = GTK_DIALOG(dialog.get());
  if (!alert.informative.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s",
                                             alert.informative.c_str());
  }

  // Buttons are numbered upwards in their order: with three, the last one answers
  // kAlertFirstButton + 2.
  int response = platform::kAlertFirstButton;
  if (alert.buttons.empty()) {
    gtk_dialog_add_button(box, texts::kOK.c_str(), response);
  } else {
    for (const auto& title : alert.buttons) gtk_dialog_add_button(box, title.c_str(), response++);
  }
  gtk_dialog_set_default_response(box, platform::kAlertFirstButton);

  // Held separately from the dialog, so the widget still exists when its text is read after the
  // loop.
  GObjectPtr<GtkWidget> entry;
  if (alert.accessory) {
    entry = ownWidget(gtk_entry_new());
    GtkWidget* field = entry.get();
    gtk_entry_set_text(GTK_ENTRY(field), alert.accessory->text.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    // A size of zero or less becomes -1, GTK's natural size: width 300 with height 0 gives 300
    // pixels at the usual height.
    gtk_widget_set_size_request(field, alert.accessory->width > 0 ? alert.accessory->width : -1,
                                alert.accessory->height > 0 ? alert.accessory->height : -1);
    gtk_widget_set_halign(field, GTK_ALIGN_START);
    gtk_widget_show(field);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    gtk_box_pack_start(GTK_BOX(area), field, FALSE, FALSE, 0);
    labelField(area, field);
    gtk_widget_grab_focus(field);
  }

  // One of the program's windows, so that its focus counts as the program's own.
  gtk_window_set_application(GTK_WINDOW(box), application_.get());
  const int answer = gtk_dialog_run(box);

  platform::AlertResponse result;
  result.button = answer >= platform::kAlertFirstButton ? answer : 0;  // Esc, close: dismissed
  // The text is returned however the dialog ended, so a caller must check the button before using
  // it.
  if (entry) result.fieldText = gtk_entry_get_text(GTK_ENTRY(entry.get()));
  return result;
}

}  // namespace ruvu::desktop
