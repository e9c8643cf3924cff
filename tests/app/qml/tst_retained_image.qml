import QtQuick
import QtTest
import Velora

Item {
    width: 200
    height: 200

    RetainedImage {
        id: picture
        width: 64
        height: 48
        sourceSize: Qt.size(128, 112)
    }

    TestCase {
        name: "RetainedImage"
        when: windowShown

        readonly property string loaded: "qrc:/Velora/assets/branding/velora_mark.png"
        readonly property string slow: "http://127.0.0.1:" + silentServerPort + "/logo.png"

        function init() {
            picture.source = ""
            picture._heldSource = ""
        }

        // A list row reused for another channel keeps its old logo until the new one is in.
        function test_keepsThePictureBeforeWhileTheNextLoads() {
            picture.source = loaded
            tryCompare(picture, "status", Image.Ready)
            verify(picture.showing)
            picture.source = slow
            tryCompare(picture, "status", Image.Loading)
            wait(100)
            verify(picture.showing)
        }

        // A failed or empty source shows nothing, so the caller's placeholder appears.
        function test_showsNothingForAFailedOrEmptySource_data() {
            return [
                { tag: "failed", source: "http://127.0.0.1:1/logo.png", status: Image.Error },
                { tag: "empty", source: "", status: Image.Null }
            ]
        }
        function test_showsNothingForAFailedOrEmptySource(data) {
            picture.source = loaded
            tryCompare(picture, "status", Image.Ready)
            picture.source = data.source
            tryCompare(picture, "status", data.status, 10000)
            verify(!picture.showing)
        }
    }
}
