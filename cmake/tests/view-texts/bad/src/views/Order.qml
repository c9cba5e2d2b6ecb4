import QtQuick
import Lumora.Controls
import QtQuick.Controls.Basic

Button { }
