//@ features: rt
//@ test
#[quarn::test(flavor = "multi_thread")]
async fn runs() {}
