import QtQuick
import QtQuick.Controls
import QtTest
import Velora

Item {
    id: root
    width: 1000
    height: 600

    VeloraStackView {
        id: stack
        anchors.fill: parent
        initialItem: Rectangle { objectName: "first"; color: "black" }
    }

    Component {
        id: pageComponent
        Rectangle { color: "gray"; property int counter: 0 }
    }

    TestCase {
        name: "VeloraRoute"
        when: windowShown

        function cleanup() {
            VeloraRoute.popToFirst(stack, true)
            tryCompare(stack, "busy", false)
        }

        // Milliseconds from the call until the stack is no longer busy.
        function timeUntilIdle(action) {
            const started = Date.now()
            action()
            verify(stack.busy, "a normal route animates")
            tryCompare(stack, "busy", false, 3000)
            return Date.now() - started
        }

        function test_pushFadesAndSlidesIn() {
            const page = VeloraRoute.push(stack, pageComponent, {}, false)
            // Mid-transition the page is partly transparent and right of its place.
            wait(40)
            verify(page.opacity > 0 && page.opacity < 1, "opacity " + page.opacity)
            verify(page.x > 0 && page.x <= stack.width * 0.012 + 0.5, "x " + page.x)
            tryCompare(stack, "busy", false)
            compare(page.opacity, 1)
            compare(page.x, 0)
        }

        function test_durations() {
            const pushed = timeUntilIdle(function() { VeloraRoute.push(stack, pageComponent, {}, false) })
            // Animations advance in whole frames, so allow a frame or two either way.
            verify(pushed >= 120, "push took " + pushed + " ms")
            const popped = timeUntilIdle(function() { VeloraRoute.pop(stack, false) })
            verify(popped >= 90, "pop took " + popped + " ms")
            compare(stack.pushDuration, 150)
            compare(stack.popDuration, 120)
        }

        // Closing mirrors opening: the page moves fast first and settles slowly,
        // so halfway through the close it has faded more than half of the way.
        function test_popMovesFastFirst() {
            const page = VeloraRoute.push(stack, pageComponent, {}, true)
            const started = Date.now()
            const samples = []
            page.opacityChanged.connect(function() { samples.push({ t: Date.now() - started, opacity: page.opacity }) })
            VeloraRoute.pop(stack, false)
            tryCompare(stack, "busy", false)
            const moving = samples.filter(s => s.opacity > 0 && s.opacity < 1)
            verify(moving.length >= 3, "frames during the close: " + moving.length)
            const middle = (moving[0].t + moving[moving.length - 1].t) / 2
            const nearest = moving.reduce((a, b) => Math.abs(b.t - middle) < Math.abs(a.t - middle) ? b : a)
            verify(nearest.opacity < 0.5, "opacity " + nearest.opacity + " at " + nearest.t + " ms of " + JSON.stringify(moving))
        }

        function test_instantShowsAtOnce() {
            const page = VeloraRoute.push(stack, pageComponent, {}, true)
            compare(stack.busy, false)
            compare(stack.currentItem, page)
            compare(page.opacity, 1)
            compare(page.x, 0)
            VeloraRoute.pop(stack, true)
            compare(stack.busy, false)
            compare(stack.depth, 1)
        }

        // "Reduce motion": pages come and go at once even when the caller asks for
        // the transition, and nothing slides or fades on the way.
        function test_reducedMotionChangesPagesAtOnce() {
            VeloraRoute.reduceMotion = true
            const page = VeloraRoute.push(stack, pageComponent, {}, false)
            compare(stack.busy, false)
            compare(stack.currentItem, page)
            compare(page.opacity, 1)
            compare(page.x, 0)
            compare(stack.pushDuration, 0)
            VeloraRoute.pop(stack, false)
            compare(stack.busy, false)
            compare(stack.depth, 1)
            VeloraRoute.reduceMotion = false
            VeloraRoute.push(stack, pageComponent, {}, false)
            verify(stack.busy, "the transition is back once motion is allowed")
            tryCompare(stack, "busy", false)
        }

        function test_pageBelowSurvives() {
            const first = VeloraRoute.push(stack, pageComponent, {}, true)
            first.counter = 7
            VeloraRoute.push(stack, pageComponent, {}, true)
            VeloraRoute.push(stack, pageComponent, {}, true)
            compare(stack.depth, 4)
            VeloraRoute.pop(stack, true)
            VeloraRoute.pop(stack, true)
            compare(stack.currentItem, first)
            compare(first.counter, 7)
            VeloraRoute.popToFirst(stack, true)
            compare(stack.depth, 1)
            compare(stack.currentItem.objectName, "first")
        }
    }
}
