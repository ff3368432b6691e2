// Each error is reported where the compiler reports it, with the runtime
// built with `rt` alone: test_rt refuses multi_thread over its attribute,
// test_fail's error has no span of its own and is shown there too, and the
// last two attributes are refused before any macro runs.
#[quarn::test(flavor = "multi_thread", worker_threads = 0)]
async fn no_workers() {}

mod nested {
    #[quarn::test(flavor = "multi_thread")]
    async fn single_thread_only() {}
}

#[quarn::main(flavor = "single_threaded")]
async fn main() {}

#[quarn_macros::test_fail]
async fn without_runtime() {}

#[quarn::test = "not a list"]
async fn key_value() {}

#[quarn::test(flavor = "current_thread") extra]
async fn trailing_tokens() {}
