// Controls of the system-keys walk whose headers cannot meet the others' in
// one unit (the rich edit's and the tree view's text styles, the list
// view's and the virtual tree's item states).
#pragma once

class TForm;
class TWinControl;

TWinControl* NewRichEditForKeys(TForm* form);
TWinControl* NewListViewForKeys(TForm* form);
