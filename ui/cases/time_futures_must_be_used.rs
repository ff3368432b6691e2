//@ features: rt
// A timer future does nothing until it is awaited, so one left unused is
// a mistake the compiler points out: a dropped `.await`.
#![deny(unused_must_use)]

use std::time::Duration;

async fn forgets_to_await() {
    quarn::time::sleep(Duration::from_millis(10));
    quarn::time::sleep_until(quarn::time::now());
    quarn::time::timeout(Duration::from_millis(10), async {});
    quarn::time::sleep(Duration::from_millis(10)).await;
    let _deadline = quarn::time::sleep(Duration::from_millis(10)).deadline();
}

fn main() {
    let _future = forgets_to_await();
}
