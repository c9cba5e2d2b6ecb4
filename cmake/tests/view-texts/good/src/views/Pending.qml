import QtQuick

Text { text: "still to mend" }
