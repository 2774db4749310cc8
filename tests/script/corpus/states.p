// States: implementations, the state statement and its names.

tick() <idle>
{
    state running;
}

tick() <running, stopped>
{
    state stopped;
}

tick() <stopped>                //! 84
{
}

lonely() <>                     //! 85
{
}

mixed() <idle, pump:on>         //! 83 230 230
{
}

partial() <idle>                //! 230 230
{
}

main() <idle>                   //! 82
{
    state runing;               //! 87:1
    state pmup:on;              //! 86:1
    state pump:off;             //! 87:1
    tick();
    lonely();
    mixed();
    partial();
}
