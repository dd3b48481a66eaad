// The main window's toolbar of view commands (`tlbxApp`): the four panes
// shown or hidden, the Layout menu and the themes.
#pragma once

class TCbxToolbar;
class TMainReaderForm;

// Made on the top dock, second row; the menus are those of the menu bar.
TCbxToolbar* CreateAppToolbar(TMainReaderForm& form);
