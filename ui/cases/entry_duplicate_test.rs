//@ features: rt-multi-thread
//@ test
// The message spans the second attribute, `#` to `]`.
#[quarn::test]
#[test]
async fn twice() {}
