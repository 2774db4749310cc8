// States: implementations, the state statement and its names.

// State variables: their own per states, shared names, the misplaced lists.
new level;
new level <idle>;               //! 233
new level <running>;             //! 233
new stock gauge <idle>;
new stock gauge <stopped, idle>; //! 21
new @flag <idle>;               //! 88 203
new hollow <>;                  //! 85 203

tick() <idle>
{
    state running;
}

tick() <running, stopped>
{
    level++;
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
    probe();
    level = level + 2;
}

probe() <idle>                  //! 230 230
{
    new here <idle>;            //! 88 203
    level = level + 1;
}
