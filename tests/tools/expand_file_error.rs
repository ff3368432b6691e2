// Each error is reported where the compiler reports it; the last one has no
// span of its own and is shown over its attribute.
#[quarn::test(flavor = "multi_thread", worker_threads = 0)]
async fn no_workers() {}

mod nested {
    #[quarn::main(flavor = "single_threaded")]
    async fn main() {}
}

#[quarn_macros::test_fail]
async fn without_runtime() {}
