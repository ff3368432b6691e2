//! What the select! tests share.

/// Runs `future` to completion on a current-thread runtime whose clock
/// starts paused, so that sleeps in the tests end at once.
pub fn block_on<F: std::future::Future>(future: F) -> F::Output {
    quarn::runtime::Builder::new_current_thread()
        .start_paused(true)
        .build()
        .expect("build a runtime")
        .block_on(future)
}
